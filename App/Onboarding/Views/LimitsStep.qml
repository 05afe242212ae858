pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The Limits page: whether the usage limits of Codex and Claude Code can be read.
Column {
    id: step

    property SetupGuide guide

    spacing: 12

    StepHeader {
        width: step.width
        symbol: "gauge.with.dots.needle.67percent"
        title: "See your usage limits"
        subtitle: "See your 5-hour and weekly limits in the notch."
    }

    Repeater {
        model: step.guide ? step.guide.limits.rows : null

        SetupRow {
            width: step.width
            onActivated: (key, action) => step.guide.limits.act(key, action)
            onCopyRequested: command => step.guide.copyCommand(command)
        }
    }
}
