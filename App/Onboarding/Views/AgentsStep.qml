pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The Agents page: one row per agent with its hook state and the action that moves it on,
// and the last failed connection attempt in red below.
Column {
    id: step

    property SetupGuide guide

    spacing: 12

    StepHeader {
        width: step.width
        symbol: "terminal.fill"
        title: "Connect your agents"
        subtitle: "Tamberlyn connects to your agents with hooks. Hooks are small commands that run at each step. All data stays on this computer."
    }

    Repeater {
        model: step.guide ? step.guide.agents.rows : null

        SetupRow {
            width: step.width
            onActivated: (key, action) => step.guide.agents.act(key, action)
            onCopyRequested: command => step.guide.copyCommand(command)
        }
    }

    Text {
        objectName: "agentsError"
        visible: text !== ""
        width: step.width
        text: step.guide ? step.guide.agents.error : ""
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: DS.caption
        color: DS.red
    }
}
