pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// Shows its content at `progress` (0 hidden, 1 shown): faded, slightly smaller about the top
// centre and lifted by up to 8 points. At 1 the content is unchanged.
Item {
    id: reveal

    property real progress: 1
    default property alias content: holder.data

    readonly property var look: IslandLook.reveal(reveal.progress)

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
        opacity: reveal.look.opacity
        scale: reveal.look.scale
        transformOrigin: Item.Top
        transform: Translate { y: reveal.look.offsetY }
    }
}
