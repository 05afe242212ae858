pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The bubbles beside the closed island: the presenter's first bubble left of the island, the
// second right of it, each a notch height + 4 points out from the island's side (a 6-point
// gap). A bubble grows out of the island's side shortly after the island begins to change and
// shrinks back into it quickly. Lay this item over the island (same x, y, width, height);
// `tapped` reports a tap on either bubble.
Item {
    id: bubbles

    required property ClosedIslandPresenter presenter

    readonly property real notchHeight: bubbles.presenter.notchSize.height

    signal tapped(string activity)

    Slot {
        id: leftSlot

        key: bubbles.presenter.bubbles.length > 0 ? bubbles.presenter.bubbles[0] : ""
        towardsTrailing: true
        x: -(bubbles.notchHeight + 4)
    }

    Slot {
        id: rightSlot

        key: bubbles.presenter.bubbles.length > 1 ? bubbles.presenter.bubbles[1] : ""
        towardsTrailing: false
        x: bubbles.width + 4 + 2
    }

    // One slot: shows `key`'s bubble; a new key lets the old bubble leave before the new one
    // enters.
    component Slot: Item {
        id: slot

        property string key
        property bool towardsTrailing: true
        property string shown: ""
        property real shift: 0

        width: bubbles.notchHeight - 2
        height: bubbles.notchHeight
        visible: slot.shown !== ""
        transform: [
            Scale {
                origin.x: slot.towardsTrailing ? slot.width : 0
                origin.y: slot.height / 2
                xScale: slot.scaleValue
                yScale: slot.scaleValue
            },
            Translate { x: slot.shift }
        ]

        property real scaleValue: 1

        Component.onCompleted: slot.shown = slot.key

        onKeyChanged: {
            if (slot.shown === "") {
                slot.shown = slot.key;
                entering.restart();
            } else {
                entering.stop();
                leaving.restart();
            }
        }

        SecondaryBubble {
            anchors.fill: parent
            presenter: bubbles.presenter
            activity: slot.shown === "" ? "music" : slot.shown
            visible: slot.shown !== ""
        }

        TapHandler {
            onTapped: bubbles.tapped(slot.shown)
        }

        SequentialAnimation {
            id: entering

            PropertyAction { target: slot; property: "opacity"; value: 0 }
            PropertyAction { target: slot; property: "scaleValue"; value: IslandLook.bubbleScale }
            PropertyAction { target: slot; property: "shift"; value: IslandLook.bubbleOffset(slot.towardsTrailing) }
            PauseAnimation { duration: IslandLook.bubbleInsertDelay }
            ParallelAnimation {
                NumberAnimation { target: slot; properties: "opacity,scaleValue"; to: 1; duration: Springs.duration("bubble"); easing: Springs.easing("bubble") }
                NumberAnimation { target: slot; property: "shift"; to: 0; duration: Springs.duration("bubble"); easing: Springs.easing("bubble") }
            }
        }

        SequentialAnimation {
            id: leaving

            ParallelAnimation {
                NumberAnimation { target: slot; property: "opacity"; to: 0; duration: IslandLook.bubbleRemoveDuration; easing.type: Easing.InQuad }
                NumberAnimation { target: slot; property: "scaleValue"; to: IslandLook.bubbleScale; duration: IslandLook.bubbleRemoveDuration; easing.type: Easing.InQuad }
                NumberAnimation { target: slot; property: "shift"; to: IslandLook.bubbleOffset(slot.towardsTrailing); duration: IslandLook.bubbleRemoveDuration; easing.type: Easing.InQuad }
            }
            ScriptAction {
                script: {
                    slot.shown = slot.key;
                    if (slot.shown !== "")
                        entering.restart();
                }
            }
        }
    }
}
