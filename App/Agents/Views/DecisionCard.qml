import QtQuick
import Tamberlyn

// The card of one pending decision: the permission, question or plan card for its kind.
Item {
    id: decisionCard

    required property DecisionCardModel card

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
        QuestionCard { card: decisionCard.card }
    }
    Component {
        id: planCard
        PlanCard { card: decisionCard.card }
    }
}
