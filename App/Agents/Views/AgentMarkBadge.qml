pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// An agent's mark (a tile in the agent's colour with its initial) in a 20 × 20 frame, with the
// session's badge over its bottom-trailing corner: "needsYou" (a raised hand), "working"
// (a spinner), "done" (a check) or "none".
Item {
    id: mark

    property color agentColor: "white"
    property string agentTitle
    property string badge: "none"
    property real markSize: 16

    width: 20
    height: 20

    Rectangle {
        anchors.centerIn: parent
        width: mark.markSize
        height: mark.markSize
        radius: mark.markSize / 4
        color: mark.agentColor
        Text {
            anchors.centerIn: parent
            text: mark.agentTitle.length > 0 ? mark.agentTitle.charAt(0) : ""
            textFormat: Text.PlainText
            font.family: DS.textFamily
            font.pixelSize: Math.round(mark.markSize * 0.62)
            font.weight: Font.Bold
            color: Qt.rgba(0, 0, 0, 0.78)
        }
    }

    Item {
        id: badgeSlot
        width: 12
        height: 12
        x: mark.width - width / 2 + 4 - 6
        y: mark.height - height / 2 + 3 - 6
        visible: mark.badge !== "none"

        Rectangle {
            visible: mark.badge === "needsYou"
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(0.09, 0.06, 0, 1)
            Symbol {
                anchors.centerIn: parent
                name: "hand.raised.fill"
                size: 8
                color: DS.attention
            }
        }

        Item {
            visible: mark.badge === "working"
            anchors.centerIn: parent
            width: 11
            height: 11
            Rectangle { anchors.fill: parent; radius: width / 2; color: Qt.rgba(0.08, 0.08, 0.08, 1) }
            Canvas {
                id: spinner
                anchors.centerIn: parent
                width: 8
                height: 8
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 1.6
                    ctx.lineCap = "round"
                    ctx.strokeStyle = DS.strong
                    ctx.beginPath()
                    ctx.arc(4, 4, 3.2, 0.15 * 2 * Math.PI, 0.85 * 2 * Math.PI)
                    ctx.stroke()
                }
                RotationAnimation on rotation {
                    running: mark.badge === "working"
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
        }

        Symbol {
            visible: mark.badge === "done"
            anchors.centerIn: parent
            name: "checkmark"
            size: 10
            font.weight: Font.Black
            color: DS.successGreen
            style: Text.Outline
            styleColor: Qt.rgba(0.08, 0.08, 0.08, 1)
        }
    }
}
