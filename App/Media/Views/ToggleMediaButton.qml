pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// An on/off button of the now-playing card (repeat): the symbol at 14 points in `onTint`
// while on, else secondary while hovered and tertiary otherwise, on a faint 30-point circle
// while hovered, with `help` as its tooltip. A change of state alone bounces the symbol; a
// change of symbol fades the new one in. The frame is 30 × 24.
Item {
    id: button

    required property string symbol
    property bool isOn: false
    property color onTint: DS.primary
    property string help
    property real speed: 1
    property bool hovering: false

    signal clicked

    implicitWidth: 30
    implicitHeight: 24

    RoundedBox {
        id: circle

        anchors.centerIn: parent
        width: 30
        height: 30
        radius: 15
        color: button.hovering ? DS.fill : "transparent"

        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }

    Symbol {
        id: glyph

        anchors.centerIn: parent
        name: button.symbol
        size: 14
        font.weight: Font.DemiBold
        color: button.isOn ? button.onTint : button.hovering ? DS.secondary : DS.tertiary

        onNameChanged: replace.restart()
    }

    NumberAnimation {
        id: replace

        target: glyph
        property: "opacity"
        from: 0.2
        to: 1
        duration: 220 / button.speed
        easing.type: Easing.OutCubic
    }

    SequentialAnimation {
        id: bounce

        NumberAnimation { target: glyph; property: "scale"; to: 0.82; duration: 90 / button.speed; easing.type: Easing.OutQuad }
        NumberAnimation { target: glyph; property: "scale"; to: 1; duration: 180 / button.speed; easing.type: Easing.OutBack }
    }

    onIsOnChanged: {
        if (!replace.running)
            bounce.restart();
    }

    HoverHandler {
        id: hover

        onHoveredChanged: button.hovering = hovered
    }

    TapHandler {
        id: tap

        onTapped: button.clicked()
    }

    IslandToolTip {
        shown: hover.hovered && button.help.length > 0
        text: button.help
    }
}
