pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// Shows its content at `progress` (0 hidden, 1 shown): faded, blurred, slightly smaller about
// the top centre and lifted by up to 8 points. At 1 the content is unchanged. The software
// renderer has no blur; it shows the rest.
Item {
    id: reveal

    property real progress: 1
    default property alias content: holder.data

    readonly property var look: IslandLook.reveal(reveal.progress)
    readonly property bool blurs: GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
        opacity: reveal.look.opacity
        scale: reveal.look.scale
        transformOrigin: Item.Top
        transform: Translate { y: reveal.look.offsetY }
        layer.enabled: reveal.blurs && reveal.look.blur > 0.05
        // The blur is loaded by its file's address: naming its type here would load the
        // effects module, compiled from source, with the island's first view at start-up.
        layer.effect: Item {
            id: blurLayer

            // Set by the layer: the content drawn into a texture.
            property var source

            Loader {
                id: blurLoader

                anchors.fill: parent
                source: Qt.resolvedUrl("RevealBlur.qml")
            }

            Binding {
                target: blurLoader.item
                property: "source"
                value: blurLayer.source
                when: blurLoader.status === Loader.Ready
            }

            Binding {
                target: blurLoader.item
                property: "radius"
                value: reveal.look.blur * 2
                when: blurLoader.status === Loader.Ready
            }
        }
    }
}
