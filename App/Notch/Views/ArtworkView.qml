pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// Square album artwork cropped to fill `size` with corners rounded to `cornerRadius`, or a
// grey gradient with a music note while there is none. The artwork store rounds the corners
// when it hands out the image (transparent outside them), so every renderer draws them alike.
Item {
    id: artwork

    property url source
    property real size: 16
    property real cornerRadius: 4

    readonly property bool hasImage: image.status === Image.Ready

    implicitWidth: artwork.size
    implicitHeight: artwork.size

    RoundedBox {
        id: placeholder

        visible: !artwork.hasImage
        anchors.fill: parent
        radius: artwork.cornerRadius
        antialiasing: true
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: Qt.rgba(0.56, 0.56, 0.58, 0.5) }
            GradientStop { position: 1; color: Qt.rgba(0.56, 0.56, 0.58, 0.2) }
        }

        Symbol {
            anchors.centerIn: parent
            name: "music.note"
            size: Math.max(6, artwork.size * 0.4)
            color: DS.secondary
        }
    }

    Image {
        id: image

        visible: artwork.hasImage
        anchors.fill: parent
        // The store's images come cropped and rounded on request.
        source: artwork.cornerRadius > 0 && String(artwork.source).startsWith("image://artwork/")
                ? artwork.source + "?corner=" + artwork.cornerRadius / Math.max(1, artwork.size)
                : artwork.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        smooth: true
        sourceSize.width: artwork.size * 2
        sourceSize.height: artwork.size * 2
    }
}
