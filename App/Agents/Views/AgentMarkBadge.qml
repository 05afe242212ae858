pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// An agent's mark (AgentMark) in a 20 × 20 frame, with the session's badge over its
// bottom-trailing corner: "needsYou" (a raised hand that wiggles every 2 s), "working" (a
// spinner that steps round about 11 times a second), "done" (a check) or "none". Both move only
// while on screen. A badge that comes or goes scales from nothing about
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

        RoundedBox {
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

                // A short wiggle, then a pause of 2 s, for as long as the agent waits. The
                // pause is a clock's step, so nothing animates while the hand rests.
                StepClock {
                    id: wiggleClock
                    item: hand
                    interval: 480 + 2000
                    steps: 2
                    running: mark.badge === "needsYou"
                    onPhaseChanged: wiggle.restart()
                    onTickingChanged: if (ticking) wiggle.restart(); else wiggle.complete()
                }
                SequentialAnimation {
                    id: wiggle
                    NumberAnimation { target: hand; property: "rotation"; to: -14; duration: 70; easing.type: Easing.OutQuad }
                    NumberAnimation { target: hand; property: "rotation"; to: 14; duration: 120; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: hand; property: "rotation"; to: -10; duration: 110; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: hand; property: "rotation"; to: 6; duration: 100; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: hand; property: "rotation"; to: 0; duration: 80; easing.type: Easing.OutQuad }
                }
            }
        }

        Item {
            visible: badgeSlot.shown === "working"
            anchors.centerIn: parent
            width: 11
            height: 11
            RoundedBox { anchors.fill: parent; radius: width / 2; color: Qt.rgba(0.08, 0.08, 0.08, 1) }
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
                // A turn every 0.9 s in nine steps of 40°, about 11 a second.
                rotation: spinClock.phase * 40
                StepClock {
                    id: spinClock
                    item: spinner
                    interval: 100
                    steps: 9
                    running: mark.badge === "working"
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
