pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// Up to three agents' marks overlapping by 40%, newest first and on top, fading to the back
// (opacity 1, 0.66, 0.33), each on a black disc that separates it from the next.
Row {
    id: stack

    property var agents: []
    property real size: 16

    readonly property var opacities: [1.0, 0.66, 0.33]

    spacing: -0.4 * stack.size

    Repeater {
        model: Math.min(3, stack.agents.length)

        Item {
            id: entry

            required property int index

            width: stack.size
            height: stack.size
            z: stack.agents.length - entry.index

            RoundedBox {
                anchors.centerIn: parent
                width: stack.size + 3
                height: stack.size + 3
                radius: width / 2
                color: "black"
            }

            AgentMark {
                agent: stack.agents[entry.index]
                size: stack.size
                opacity: stack.opacities[entry.index]
            }
        }
    }
}
