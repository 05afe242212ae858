import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// A context menu in the island's dark style. Its rows are IslandMenuItem and
// IslandMenuSeparator; submenus and rows made from actions take the same row. Opened with
// popup(), it takes the keyboard (arrows, Return, Escape) for as long as it is open.
Menu {
    id: menu

    padding: 4
    margins: 4
    overlap: 4
    delegate: IslandMenuItem {}

    background: Rectangle {
        implicitWidth: 180
        radius: 8
        color: DS.popupMaterial
        border.width: 1
        border.color: DS.hairline
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 90 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 }
    }
}
