pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// A plan for approval: the plan in a scrolling box, and "Keep planning" (which first opens a
// feedback field and then sends it as "Send feedback"), "Approve" and "Approve + auto-edit".
Column {
    id: planCard

    required property PlanCardModel card
    // The accent of the agent that asks; plans come from Claude Code.
    property color accent: AgentMarks.accent("claude")

    spacing: 8

    Row {
        spacing: 6
        Symbol {
            name: "list.bullet.clipboard.fill"
            size: 12
            color: planCard.accent
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "Plan ready for review"
            font: DS.title
            color: DS.primary
        }
    }

    RoundedBox {
        width: parent.width
        // With the feedback field open the plan gives up room, so that the card's buttons stay
        // within the agents list's height instead of slipping below it.
        height: Math.min(plan.implicitHeight + 20, planCard.card.showsFeedback ? 140 : 240)
        radius: DS.controlRadius
        color: DS.fillFaint
        MarkdownView {
            id: plan
            anchors.fill: parent
            anchors.margins: 10
            markdown: planCard.card.markdown
            selection: planCard.card.selection
            placeBlock: planCard.card.readingBlock
            placeOffset: planCard.card.readingOffset
            onPlaceMoved: (block, offset) => planCard.card.setReadingPlace(block, offset)
        }
    }

    Text {
        visible: text !== ""
        width: parent.width
        text: planCard.card.cutNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: DS.caption
        color: DS.secondary
    }

    RoundedBox {
        visible: planCard.card.showsFeedback
        width: parent.width
        height: Math.min(feedbackField.contentHeight, feedbackField.font.pixelSize * 1.35 * 4) + 16
        radius: DS.fieldRadius
        color: DS.fill
        onVisibleChanged: {
            if (visible) {
                planCard.card.requestKeyboard()
                feedbackField.forceActiveFocus()
            }
        }
        Flickable {
            anchors.fill: parent
            anchors.margins: 8
            contentHeight: feedbackField.contentHeight
            clip: true
            TextArea.flickable: TextArea {
                id: feedbackField
                padding: 0
                placeholderText: "What should change?"
                placeholderTextColor: DS.tertiary
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: planCard.card.feedback
                font: DS.body
                color: DS.primary
                background: null
                onTextChanged: planCard.card.feedback = text
                // Selected here, the text is what Ctrl+C over the island copies.
                onSelectedTextChanged: {
                    if (planCard.card.selection)
                        planCard.card.selection.note(feedbackField, feedbackField.selectedText);
                }
            }
        }
    }

    Item {
        width: parent.width
        height: 26
        AgentsButton {
            text: planCard.card.keepPlanningTitle
            onClicked: planCard.card.keepPlanning()
        }
        Row {
            anchors.right: parent.right
            spacing: 6
            AgentsButton {
                text: "Approve"
                onClicked: planCard.card.approve()
            }
            AgentsButton {
                kind: GlassButtonStyle.Prominent
                text: "Approve + auto-edit"
                onClicked: planCard.card.approveWithEdits()
            }
        }
    }
}
