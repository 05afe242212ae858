pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// The island's glass button with, when `hint` is set, the keyboard shortcut that presses it
// after its title, and an optional tooltip. The hint shows only while `hintShown`, but its
// room is always kept: the buttons of a row must not move under a pointer that arrives.
GlassButton {
    id: button

    property string hint
    property bool hintShown: false
    property string toolTip

    contentItem: Row {
        spacing: 5

        Text {
            text: button.text
            textFormat: Text.PlainText
            font.family: DS.textFamily
            font.pixelSize: GlassButtonStyle.labelPixelSize
            font.weight: Font.DemiBold
            color: GlassButtonStyle.foreground(button.kind)
            height: parent.height
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            visible: button.hint !== ""
            opacity: button.hintShown ? 1 : 0
            text: button.hint
            textFormat: Text.PlainText
            font: DS.micro
            color: button.kind === GlassButtonStyle.Prominent ? Qt.rgba(0, 0, 0, 0.55) : DS.tertiary
            height: parent.height
            verticalAlignment: Text.AlignVCenter
        }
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
