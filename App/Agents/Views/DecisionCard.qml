import QtQuick
import Tamberlyn

// The card of one pending decision: the permission, question or plan card for its kind.
Item {
    id: decisionCard

    required property DecisionCardModel card
    // The accent of the session's agent, for the question and plan cards.
    property color accent: AgentMarks.accent("claude")
    // Whether the card is made: a list of many cards makes only those near its view. One not
    // made keeps the height it had when last made, or that of a usual card of its kind.
    property bool made: true
    property real madeHeight: decisionCard.card.kind === "plan" ? 320
                            : decisionCard.card.kind === "question" ? 160 : 110

    implicitHeight: loader.item ? loader.implicitHeight : decisionCard.madeHeight

    Loader {
        id: loader
        width: parent.width
        active: decisionCard.made
        onImplicitHeightChanged: {
            // Not the nought of a card let go.
            if (loader.item && loader.implicitHeight > 0)
                decisionCard.madeHeight = loader.implicitHeight;
        }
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
