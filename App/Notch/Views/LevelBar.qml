pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A capsule level bar filling its frame: a faint track and a fill in `tint` as wide as the
// level (clamped into 0 … 1), gliding to each new level on a spring.
Item {
    id: bar

    property real level: 0
    property color tint: "white"

    RoundedBox {
        id: track

        anchors.fill: parent
        radius: height / 2
        color: DS.fillPressed
    }

    RoundedBox {
        id: fill

        height: parent.height
        width: bar.width * Math.max(0, Math.min(1, bar.level))
        radius: height / 2
        color: bar.tint

        Behavior on width {
            NumberAnimation {
                duration: Springs.duration("levelBar")
                easing: Springs.easing("levelBar")
            }
        }
    }
}
