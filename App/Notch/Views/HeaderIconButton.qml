pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// A round symbol button of the open island's header: 26 × 26 points, a faint circle behind
// the symbol while the pointer is over it, and a tooltip.
Item {
    id: button

    // The symbol's name, e.g. "gearshape.fill".
    required property string symbol
    // The tooltip.
    required property string help
    // The symbol's colour; a transparent tint means the default colours.
    property color tint: "transparent"

    property bool hovering: false

    signal clicked

    implicitWidth: 26
    implicitHeight: 26

    RoundedBox {
        id: hoverCircle

        anchors.fill: parent
        radius: width / 2
        color: button.hovering ? DS.fill : "transparent"

        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }

    Symbol {
        id: glyph

        anchors.centerIn: parent
        name: button.symbol
        size: 11
        color: button.tint.a > 0 ? button.tint
             : button.hovering ? DS.primary : DS.tertiary

        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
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

    // Clicks count only within the circle.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const dx = point.x - button.width / 2;
            const dy = point.y - button.height / 2;
            return dx * dx + dy * dy <= (button.width / 2) * (button.width / 2);
        }
    }
}
