import QtQuick
import Tamberlyn

// The card of one pending decision: the permission, question or plan card for its kind.
Item {
    id: decisionCard

    required property DecisionCardModel card
    // The accent of the session's agent, for the question and plan cards.
    property color accent: AgentMarks.accent("claude")

    implicitHeight: loader.implicitHeight

    Loader {
        id: loader
        width: parent.width
        sourceComponent: decisionCard.card.kind === "question" ? questionCard
                       : decisionCard.card.kind === "plan" ? planCard : permissionCard
    }

    Component {
        id: permissionCard
        PermissionCard { card: decisionCard.card }
    }
    Component {
        id: questionCard
        QuestionCard { card: decisionCard.card; accent: decisionCard.accent }
    }
    Component {
        id: planCard
        PlanCard { card: decisionCard.card; accent: decisionCard.accent }
    }
}
