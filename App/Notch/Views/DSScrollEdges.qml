pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The edges of a window's scrolling page, as the island's lists end theirs: once the page has
// scrolled, its rows pass under a hairline along the top instead of being cut off there, and
// while more of it lies below, its lower edge fades out rather than cutting the last row.
// Declared inside the Flickable it serves; it stays put while the content scrolls.
Item {
    id: edges

    required property Flickable flickable
    // How far up from the lower edge the fade reaches.
    property real fadeLength: 28

    parent: edges.flickable
    anchors.fill: parent
    z: 1

    Rectangle {
        objectName: "scrolledEdge"
        width: parent.width
        height: 1
        color: DS.outline
        opacity: edges.flickable.contentY > 0.5 ? 1 : 0

        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    ListFade {
        flickable: edges.flickable
        share: edges.flickable.height > 0 ? Math.min(edges.fadeLength / edges.flickable.height, 0.5) : 0
    }
}
