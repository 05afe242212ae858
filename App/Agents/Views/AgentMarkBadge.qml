pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// An agent's mark (AgentMark) in a 20 × 20 frame, with the session's badge over its
// bottom-trailing corner: "needsYou" (a raised hand that wiggles every 2 s), "working" (a
// spinner), "done" (a check) or "none". A badge that comes or goes scales from nothing about
// its centre and fades.
Item {
    id: mark

    property string agent: "claude"
    property string badge: "none"
    property real markSize: 16
    // False while a reused row takes another session's badge: it shows at once.
    property bool animates: true

    width: 20
    height: 20

    AgentMark {
        anchors.centerIn: parent
        agent: mark.agent
        size: mark.markSize
    }

    Item {
        id: badgeSlot
        width: 12
        height: 12
        x: mark.width - width / 2 + 4 - 6
        y: mark.height - height / 2 + 3 - 6

        // The last badge shown stays drawn while it shrinks away.
        property string shown: mark.badge !== "none" ? mark.badge : shown
        property real presence: mark.badge !== "none" ? 1 : 0
        opacity: presence
        scale: Math.max(0.00001, presence)
        visible: presence > 0
        Behavior on presence { enabled: mark.animates; NumberAnimation { duration: 350; easing.type: Easing.OutBack } }

        Rectangle {
            visible: badgeSlot.shown === "needsYou"
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(0.09, 0.06, 0, 1)
            Symbol {
                id: hand
                anchors.centerIn: parent
                name: "hand.raised.fill"
                size: 8
                color: DS.attention

                // A short wiggle, then a pause of 2 s, for as long as the agent waits.
                SequentialAnimation on rotation {
                    running: mark.badge === "needsYou" && hand.visible
                    loops: Animation.Infinite
                    NumberAnimation { to: -14; duration: 70; easing.type: Easing.OutQuad }
                    NumberAnimation { to: 14; duration: 120; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: -10; duration: 110; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 6; duration: 100; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 0; duration: 80; easing.type: Easing.OutQuad }
                    PauseAnimation { duration: 2000 }
                }
            }
        }

        Item {
            visible: badgeSlot.shown === "working"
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
                    // Not while hidden: the open island is kept, hidden, while it is closed.
                    running: mark.badge === "working" && spinner.visible
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
        }

        Symbol {
            visible: badgeSlot.shown === "done"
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
