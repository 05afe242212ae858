pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// Fades the lower edge of a widget's scrolling list into the island's black while more of it
// lies below the visible part (more than 1 point), and shows it unfaded at its end or when it
// fits. Drawn as an overlay, so it needs no shader and works with every renderer.
Item {
    id: fade

    required property Flickable flickable
    readonly property bool moreBelow:
        flickable.contentY + flickable.height < flickable.contentHeight - 1

    anchors.fill: flickable
    opacity: moreBelow ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    Rectangle {
        id: edge

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.18
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: DS.islandBlack }
        }
    }
}
