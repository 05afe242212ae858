pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// A page's scrolling form: its sections stacked with room between them.
Flickable {
    id: form

    default property alias sections: column.data
    readonly property real columnWidth: column.width

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 40
    boundsBehavior: Flickable.StopAtBounds
    T.ScrollBar.vertical: DSScrollBar {}

    DSScrollEdges {
        flickable: form
    }

    Column {
        id: column
        x: 20
        y: 12
        width: form.width - 40
        spacing: 20
    }
}
