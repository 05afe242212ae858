import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// A thin scroll bar for the windows and lists: a rounded handle on no track, brighter under
// the pointer and while dragged; hidden when everything fits.
T.ScrollBar {
    id: control

    hoverEnabled: true
    implicitWidth: control.horizontal ? 0 : 10
    implicitHeight: control.horizontal ? 10 : 0
    padding: 2
    minimumSize: 0.1
    visible: control.policy === T.ScrollBar.AlwaysOn
             || (control.policy === T.ScrollBar.AsNeeded && control.size < 1.0)

    contentItem: RoundedBox {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: control.pressed ? DS.fillPressed : control.hovered ? DS.fillStrong : DS.fillHover
    }
}
