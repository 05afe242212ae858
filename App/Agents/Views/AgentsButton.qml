pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// The island's glass button with, when `hint` is set, the keyboard shortcut that presses it
// shown under it while `hintShown`, and an optional tooltip. The hint lies outside the
// capsule and takes no room in the row: the capsule fits its title, and the buttons of a row
// do not move under a pointer that arrives and makes the hints show.
GlassButton {
    id: button

    property string hint
    property bool hintShown: false
    property string toolTip

    // Under the capsule, its letters clear of it and of the edge of the row below.
    Text {
        visible: button.hint !== "" && button.hintShown
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - 1
        text: button.hint
        textFormat: Text.PlainText
        font: DS.micro
        color: DS.tertiary
    }

    // The tooltip, made at the first hover of a button that has one: a card makes four
    // buttons at once, most without a tooltip.
    property IslandToolTip madeTip: null

    onHoveredChanged: {
        if (button.hovered && button.toolTip !== "" && !button.madeTip)
            button.madeTip = tipComponent.createObject(button);
    }

    Component {
        id: tipComponent

        // Above the button: the card's buttons stand at the foot of the island.
        IslandToolTip {
            id: tip
            shown: button.hovered && button.toolTip !== ""
            text: button.toolTip
            y: -tip.height - 6
        }
    }
}
