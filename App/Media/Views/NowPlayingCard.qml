import QtQuick
import QtQuick.Controls
import Tamberlyn

// The Home tab's now-playing card, 100 points high: with a track, the artwork (a click opens
// the player) with a glow of the accent colour, the title and artist beside a waveform, a
// progress bar that can be dragged to seek, the elapsed and remaining times and the transport
// controls; without one, the placeholder artwork, "Not Playing" and a button that starts
// Spotify when it is installed. Everything it shows and does goes through `service`.
Item {
    id: card

    required property NowPlayingService service

    implicitWidth: 360
    implicitHeight: 100

    NowPlayingCardModel {
        id: cardModel

        service: card.service
        running: card.visible && card.service !== null && card.service.hasTrack
    }

    Loader {
        id: content

        anchors.fill: parent
        sourceComponent: card.service && card.service.hasTrack ? trackView : emptyView
    }

    Component {
        id: trackView

        Item {
            id: track

            Item {
                id: artworkBlock

                width: 100
                height: 100

                // A soft glow of the accent colour behind the artwork: rings that widen
                // and fade out to 18 points (drawn without shaders, so every renderer
                // shows it).
                Repeater {
                    id: glow

                    model: 6

                    RoundedBox {
                        required property int index
                        readonly property real spread: (index + 1) * 3

                        x: -spread
                        y: -spread
                        width: 100 + 2 * spread
                        height: width
                        radius: DS.cardRadius + spread
                        color: card.service.accentColor
                        opacity: 0.28 / 6
                    }
                }

                ArtworkView {
                    id: artwork

                    objectName: "cardArtwork"
                    source: card.service.artwork
                    size: 100
                    cornerRadius: 16
                }

                RoundedBox {
                    id: border

                    anchors.fill: artwork
                    radius: DS.cardRadius
                    color: "transparent"
                    border.width: 0.5
                    border.color: DS.hairline
                }

                HoverHandler { id: artworkHover }

                TapHandler {
                    id: artworkTap

                    onTapped: card.service.openPlayer()
                }

                IslandToolTip {
                    shown: artworkHover.hovered && card.visible
                    text: cardModel.artworkHelp
                }
            }

            Item {
                id: column

                anchors.left: artworkBlock.right
                anchors.leftMargin: 14
                anchors.right: parent.right
                height: 100

                Column {
                    id: names

                    anchors.left: parent.left
                    anchors.right: waveform.left
                    anchors.rightMargin: 8
                    spacing: 2

                    Text {
                        id: title

                        objectName: "cardTitle"
                        width: parent.width
                        text: card.service.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: DS.title
                        color: DS.primary
                    }

                    Text {
                        id: artist

                        objectName: "cardArtist"
                        width: parent.width
                        text: card.service.artist
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: DS.body
                        color: DS.secondary
                    }
                }

                Waveform {
                    id: waveform

                    anchors.right: parent.right
                    // Centred on the middle of the title's capitals.
                    y: title.y + title.baselineOffset - titleMetrics.capHeight / 2 - height / 2
                    width: 22
                    height: 15
                    isPlaying: card.service.isPlaying
                    colors: card.service.palette
                    bars: 5
                    glow: true
                }

                FontMetrics {
                    id: titleMetrics

                    font: DS.title
                }

                Column {
                    id: progress

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: controls.top
                    anchors.bottomMargin: 4
                    spacing: 3

                    Item {
                        id: bar

                        objectName: "cardProgressBar"
                        width: parent.width
                        height: 10

                        readonly property bool active: cardModel.scrubbing || barMouse.containsMouse

                        RoundedBox {
                            id: barTrack

                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: bar.active ? 6 : 4
                            radius: height / 2
                            color: DS.quaternary

                            Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                        }

                        RoundedBox {
                            id: barFill

                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width * cardModel.fraction
                            height: barTrack.height
                            radius: height / 2
                            color: DS.primary
                            opacity: bar.active ? 1 : 0.85
                        }

                        MouseArea {
                            id: barMouse

                            anchors.fill: parent
                            hoverEnabled: true
                            preventStealing: true
                            onPressed: mouse => cardModel.scrub(mouse.x, width)
                            onPositionChanged: mouse => {
                                if (pressed)
                                    cardModel.scrub(mouse.x, width);
                            }
                            onReleased: cardModel.release()
                        }
                    }

                    Item {
                        id: times

                        width: parent.width
                        height: elapsed.implicitHeight

                        Text {
                            id: elapsed

                            objectName: "cardElapsed"
                            text: cardModel.elapsedText
                            textFormat: Text.PlainText
                            font: DS.micro
                            color: DS.tertiary
                        }

                        Text {
                            id: remaining

                            objectName: "cardRemaining"
                            anchors.right: parent.right
                            text: cardModel.remainingText
                            textFormat: Text.PlainText
                            font: DS.micro
                            color: DS.tertiary
                        }
                    }
                }

                Row {
                    id: controls

                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    height: 30

                    ToggleMediaButton {
                        id: repeatButton

                        objectName: "cardRepeat"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: cardModel.repeatSymbol
                        isOn: cardModel.repeatOn
                        onTint: DS.primary
                        help: cardModel.repeatHelp
                        speed: 1.45
                        onClicked: card.service.cycleRepeat()
                    }

                    Item { width: 14; height: 1 }

                    MediaButton {
                        id: previousButton

                        objectName: "cardPrevious"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "backward.fill"
                        size: 14
                        onClicked: card.service.send("previous track")
                    }

                    Item { width: 20; height: 1 }

                    MediaButton {
                        id: playButton

                        objectName: "cardPlayPause"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: cardModel.playSymbol
                        size: 20
                        onClicked: card.service.send("playpause")
                    }

                    Item { width: 20; height: 1 }

                    MediaButton {
                        id: nextButton

                        objectName: "cardNext"
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "forward.fill"
                        size: 14
                        onClicked: card.service.send("next track")
                    }

                    Item { width: 14; height: 1 }

                    // The players report no favourite flag: the place stays so the
                    // transport buttons keep their centre.
                    Item { width: 30; height: 24 }
                }
            }
        }
    }

    Component {
        id: emptyView

        Item {
            id: empty

            ArtworkView {
                id: placeholder

                size: 100
                cornerRadius: 16
            }

            Column {
                id: caption

                anchors.left: placeholder.right
                anchors.leftMargin: 14
                anchors.right: parent.right
                spacing: 2

                Text {
                    id: notPlaying

                    objectName: "cardNotPlaying"
                    text: qsTr("Not Playing")
                    textFormat: Text.PlainText
                    font: DS.title
                    color: DS.primary
                }

                Text {
                    id: hint

                    width: parent.width
                    text: qsTr("Spotify and other players show here.")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: DS.body
                    color: DS.secondary
                }
            }

            GlassButton {
                id: spotifyButton

                anchors.left: caption.left
                anchors.bottom: parent.bottom
                visible: cardModel.canLaunchSpotify
                text: qsTr("Spotify")
                kind: GlassButtonStyle.Normal
                tint: "white"
                onClicked: card.service.launch(cardModel.spotifyEntry)
            }
        }
    }
}
