pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// What the agents tab shows while no session is visible.
Item {
    id: emptyView

    implicitHeight: Math.max(44, texts.implicitHeight) + 12

    RoundedBox {
        id: circle
        y: 6
        width: 44
        height: 44
        radius: width / 2
        color: DS.fill
        AgentMark {
            x: (circle.width - 18) / 2 - 6
            y: (circle.height - 18) / 2 - 5
            agent: "claude"
            size: 18
        }
        AgentMark {
            x: (circle.width - 13) / 2 + 8
            y: (circle.height - 13) / 2 + 7
            agent: "codex"
            size: 13
        }
    }

    Column {
        id: texts
        x: circle.width + 14
        anchors.verticalCenter: circle.verticalCenter
        width: emptyView.width - x
        spacing: 3
        Text {
            text: "No Active Agents"
            font: DS.title
            color: DS.primary
        }
        Text {
            width: parent.width
            text: "Start an agent, like Claude Code or Codex. Your sessions show here."
            wrapMode: Text.Wrap
            font: DS.caption
            color: DS.secondary
        }
    }
}
