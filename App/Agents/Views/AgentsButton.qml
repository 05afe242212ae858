pragma ComponentBehavior: Bound
import QtQuick

// A capsule button of the agents tab in the island's glass style: "normal" (white at low
// opacity), "prominent" (white with black text) or "destructive" (red). `hint` names the
// keyboard shortcut that presses it, shown after the title.
Item {
    id: button

    property string text
    property string kind: "normal"
    property string hint
    property string toolTip
    signal clicked

    readonly property bool hovered: hover.hovered

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 26
    opacity: enabled ? 1 : 0.45
    scale: area.pressed ? 0.97 : 1
    Behavior on scale { SpringAnimation { spring: 5; damping: 0.7 } }

    Rectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        color: button.kind === "prominent" ? Qt.rgba(1, 1, 1, button.hovered ? 0.88 : 1)
             : button.kind === "destructive" ? Qt.rgba(1, 0.23, 0.19, button.hovered ? 0.26 : 0.18)
             : Qt.rgba(1, 1, 1, button.hovered ? 0.16 : 0.11)
        border.width: button.kind === "normal" ? 0.5 : 0
        border.color: Qt.rgba(1, 1, 1, 0.06)
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 5
        Text {
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: button.kind === "prominent" ? "black"
                 : button.kind === "destructive" ? Qt.rgba(1, 0.42, 0.40, 1) : "white"
        }
        Text {
            visible: button.hint.length > 0
            text: button.hint
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
            color: button.kind === "prominent" ? Qt.rgba(0, 0, 0, 0.55) : Qt.rgba(1, 1, 1, 0.45)
        }
    }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
