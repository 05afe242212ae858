pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The first page: the application's mark, a welcome and five feature lines, in the middle of
// the page.
Item {
    id: step

    property SetupGuide guide

    Column {
        anchors.centerIn: parent
        width: step.width
        spacing: 14

        AppMarkIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 96
        }

        Text {
            width: parent.width
            text: "Welcome to Tamberlyn"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: DS.largeTitle
            color: DS.primary
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 430)
            text: "Your notch shows your agents, your music and your computer."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.family: DS.textFamily
            font.pixelSize: 14
            color: DS.secondary
        }

        Item { width: 1; height: 8 }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 400)
            spacing: 11

            Repeater {
                model: step.guide ? step.guide.features : []

                Row {
                    id: feature

                    required property var modelData

                    width: parent.width
                    spacing: 14

                    Symbol {
                        width: 24
                        anchors.verticalCenter: parent.verticalCenter
                        name: feature.modelData.symbol
                        size: 16
                        color: DS.accent
                    }

                    Column {
                        width: feature.width - 38
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1

                        Text {
                            text: feature.modelData.title
                            textFormat: Text.PlainText
                            font: DS.title
                            color: DS.primary
                        }

                        Text {
                            width: parent.width
                            text: feature.modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font: DS.body
                            color: DS.secondary
                        }
                    }
                }
            }
        }
    }
}
