pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The Home tab while nothing plays and no Home widget is on: the artwork placeholder and the
// "Not Playing" note, in a row 100 points high.
Item {
    id: home

    implicitWidth: 360
    implicitHeight: 100

    RoundedBox {
        id: artwork

        width: 100
        height: 100
        radius: DS.cardRadius
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: DS.highlightSurface }
            GradientStop { position: 1.0; color: DS.cardSurface }
        }

        Symbol {
            id: note

            anchors.centerIn: parent
            name: "music.note"
            size: 30
            color: DS.muted
        }
    }

    Column {
        id: caption

        anchors.left: artwork.right
        anchors.leftMargin: 12
        anchors.top: parent.top
        spacing: 2

        Text {
            id: title

            text: qsTr("Not Playing")
            textFormat: Text.PlainText
            color: DS.primary
            font: DS.title
        }

        Text {
            id: subtitle

            text: qsTr("Spotify and other players show here.")
            textFormat: Text.PlainText
            color: DS.secondary
            font: DS.body
        }
    }
}
