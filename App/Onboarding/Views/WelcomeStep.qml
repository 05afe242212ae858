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
            font.family: DS.textFamily
            font.pixelSize: 28
            font.weight: Font.Bold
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
                        color: SetupStyle.accent
                    }

                    Column {
                        width: feature.width - 38
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1

                        Text {
                            text: feature.modelData.title
                            textFormat: Text.PlainText
                            font.family: DS.textFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: DS.primary
                        }

                        Text {
                            width: parent.width
                            text: feature.modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.family: DS.textFamily
                            font.pixelSize: 12
                            color: DS.secondary
                        }
                    }
                }
            }
        }
    }
}
