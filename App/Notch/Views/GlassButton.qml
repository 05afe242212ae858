pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// The island's button: a capsule 26 high, 12 wide margins beside the label, a fill that
// follows the kind and the hover state, a faint border on normal buttons. Pressing shrinks
// it a little; a disabled button is drawn whole at lower opacity. Colours come from
// GlassButtonStyle.
T.Button {
    id: button

    property int kind: GlassButtonStyle.Normal
    property color tint: "white"
    // An optional symbol before the text.
    property string symbol

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitHeight: GlassButtonStyle.height
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    leftPadding: GlassButtonStyle.horizontalPadding
    rightPadding: GlassButtonStyle.horizontalPadding
    topPadding: 0
    bottomPadding: 0
    opacity: enabled ? 1 : GlassButtonStyle.disabledOpacity
    scale: pressed ? GlassButtonStyle.pressedScale : 1

    Behavior on scale {
        NumberAnimation { duration: 200; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
    }

    contentItem: Row {
        spacing: 4

        Symbol {
            name: button.symbol
            visible: button.symbol !== ""
            size: GlassButtonStyle.labelPixelSize
            color: label.color
            height: parent.height
        }

        Text {
            id: label
            text: button.text
            textFormat: Text.PlainText
            font.family: DS.textFamily
            font.pixelSize: GlassButtonStyle.labelPixelSize
            font.weight: Font.DemiBold
            color: GlassButtonStyle.foreground(button.kind)
            height: parent.height
            verticalAlignment: Text.AlignVCenter
        }
    }

    // Painted at the screen's pixel ratio: a Rectangle's round ends turn ragged at 150 %.
    background: RoundedBox {
        radius: height / 2
        color: GlassButtonStyle.background(button.kind, button.hovered, button.tint)
        border.width: GlassButtonStyle.borderWidth
        border.color: GlassButtonStyle.border(button.kind)

        Behavior on color {
            ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }
}
