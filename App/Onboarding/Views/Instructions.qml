pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// Numbered steps. Each text is one of the application's own constants with bold words; a
// step's shell command is shown in a chip below it as plain text.
Column {
    id: instructions

    // {number, richText, command}
    property var items: []
    signal copyRequested(string command)

    spacing: 7

    Repeater {
        model: instructions.items

        Row {
            id: item

            required property var modelData

            spacing: 8

            RoundedBox {
                width: 16
                height: 16
                radius: DS.controlRadius
                color: DS.hairline

                Text {
                    anchors.centerIn: parent
                    text: item.modelData.number
                    textFormat: Text.PlainText
                    font.family: DS.monoFamily
                    font.preferShaping: false
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    color: DS.secondary
                }
            }

            Column {
                spacing: 5

                Text {
                    width: instructions.width - 24
                    text: item.modelData.richText
                    textFormat: Text.StyledText
                    wrapMode: Text.WordWrap
                    font: DS.body
                    color: DS.primary
                }

                CommandChip {
                    maximumWidth: instructions.width - 24
                    visible: item.modelData.command !== ""
                    command: item.modelData.command
                    onCopyRequested: command => instructions.copyRequested(command)
                }
            }
        }
    }
}
