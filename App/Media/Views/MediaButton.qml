pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A transport button of the now-playing card: the symbol at `size` points, brighter and on a
// faint circle while the pointer is over it, and a small downward bounce on every press. The
// frame is (size + 16) × (size + 10); the circle (size + 18) across.
Item {
    id: button

    required property string symbol
    property real size: 14
    property bool hovering: false

    signal clicked

    implicitWidth: button.size + 16
    implicitHeight: button.size + 10

    RoundedBox {
        id: circle

        anchors.centerIn: parent
        width: button.size + 18
        height: width
        radius: width / 2
        color: button.hovering ? DS.fill : "transparent"

        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }

    Symbol {
        id: glyph

        anchors.centerIn: parent
        name: button.symbol
        size: button.size
        font.weight: Font.DemiBold
        color: DS.primary
        opacity: button.hovering ? 1 : 0.88

        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }

    SequentialAnimation {
        id: bounce

        NumberAnimation { target: glyph; property: "anchors.verticalCenterOffset"; to: 2; duration: 90; easing.type: Easing.OutQuad }
        NumberAnimation { target: glyph; property: "anchors.verticalCenterOffset"; to: 0; duration: 160; easing.type: Easing.OutBack }
    }

    HoverHandler {
        id: hover

        onHoveredChanged: button.hovering = hovered
    }

    TapHandler {
        id: tap

        onTapped: {
            bounce.restart();
            button.clicked();
        }
    }
}
