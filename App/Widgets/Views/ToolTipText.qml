pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A tool tip for an item of a Home widget, shown after the usual delay while `shown` holds,
// below the item it is declared in.
Item {
    id: tip

    property bool shown: false
    property string text

    anchors.fill: parent

    IslandToolTip {
        shown: tip.shown
        text: tip.text
    }
}
