pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// An agent's questions: per question its header, its text, its options (check boxes for a
// multiple-choice question, radio marks otherwise) and an "Other…" field; then "Terminal" and
// "Submit" (Ctrl+Return, only on the first question card on screen). A card with one
// single-choice question answers on the click.
Column {
    id: questionCard

    required property QuestionCardModel card
    // The accent of the agent that asks; questions come from Claude Code.
    property color accent: AgentMarks.accent("claude")

    spacing: 12

    Repeater {
        model: questionCard.card.questions
        delegate: Column {
            id: questionBlock
            required property var modelData
            required property int index
            readonly property var chosen: questionCard.card.selected[index] || []
            width: questionCard.width
            spacing: 6

            Row {
                spacing: 6
                RoundedBox {
                    visible: questionBlock.modelData.header.length > 0
                    width: headerText.implicitWidth + 10
                    height: headerText.implicitHeight + 3
                    radius: height / 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: Qt.rgba(questionCard.accent.r, questionCard.accent.g, questionCard.accent.b, 0.25)
                    Text {
                        id: headerText
                        anchors.centerIn: parent
                        text: questionBlock.modelData.header
                        textFormat: Text.PlainText
                        font.family: DS.textFamily
                        font.pixelSize: 9
                        font.bold: true
                        color: questionCard.accent
                    }
                }
                Text {
                    width: Math.min(implicitWidth, questionBlock.width - 80)
                    text: questionBlock.modelData.question
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DS.title
                    color: DS.primary
                }
            }

            ListView {
                id: optionList
                width: parent.width
                // A short list shows whole; a long one scrolls and builds only the rows in view.
                height: Math.min(contentHeight, 320)
                interactive: contentHeight > height
                clip: true
                spacing: 4
                boundsBehavior: Flickable.StopAtBounds
                model: questionBlock.modelData.options
                delegate: RoundedBox {
                    id: option
                    required property var modelData
                    readonly property bool selected: questionBlock.chosen.indexOf(modelData.label) >= 0
                    width: optionList.width
                    height: optionRow.implicitHeight + 10
                    radius: 7
                    color: selected ? DS.fillHover : DS.fillFaint

                    Row {
                        id: optionRow
                        x: 8
                        y: 5
                        width: parent.width - 16
                        spacing: 8
                        Symbol {
                            name: questionBlock.modelData.multiSelect
                                  ? (option.selected ? "checkmark.square.fill" : "square")
                                  : (option.selected ? "largecircle.fill.circle" : "circle")
                            size: 12
                            color: option.selected ? questionCard.accent : Qt.rgba(1, 1, 1, 0.4)
                        }
                        Column {
                            width: parent.width - 20
                            spacing: 1
                            Text {
                                width: parent.width
                                text: option.modelData.label
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: DS.textFamily
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: DS.primary
                            }
                            Text {
                                visible: option.modelData.description.length > 0
                                width: parent.width
                                text: option.modelData.description
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.family: DS.textFamily
                                font.pixelSize: 11
                                color: Qt.rgba(1, 1, 1, 0.5)
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: questionCard.card.toggle(questionBlock.index, option.modelData.label)
                    }
                }
            }

            TextField {
                id: otherField
                width: parent.width
                height: 24
                leftPadding: 8
                rightPadding: 8
                topPadding: 0
                bottomPadding: 0
                placeholderText: "Other\u2026"
                placeholderTextColor: DS.tertiary
                text: questionCard.card.otherTexts[questionBlock.index] || ""
                font: DS.body
                color: DS.primary
                background: RoundedBox { radius: DS.fieldRadius; color: DS.fill }
                onTextEdited: questionCard.card.setOtherText(questionBlock.index, text)
                onPressed: questionCard.card.requestKeyboard()
                // Selected here, the text is what Ctrl+C over the island copies.
                onSelectedTextChanged: {
                    if (questionCard.card.selection)
                        questionCard.card.selection.note(otherField, otherField.selectedText);
                }
            }
        }
    }

    Item {
        width: parent.width
        height: 26
        AgentsButton {
            text: "Terminal"
            onClicked: questionCard.card.terminal()
        }
        AgentsButton {
            anchors.right: parent.right
            kind: GlassButtonStyle.Prominent
            text: "Submit"
            hint: questionCard.card.takesShortcuts ? "Ctrl+Return" : ""
            hintShown: questionCard.card.shortcutsActive
            enabled: questionCard.card.isComplete
            onClicked: questionCard.card.submit()
        }
    }
}
