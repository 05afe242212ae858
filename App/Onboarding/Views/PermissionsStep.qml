pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The Permissions page: what the optional features need and whether this desktop offers it.
Column {
    id: step

    property SetupGuide guide

    spacing: 12

    StepHeader {
        width: step.width
        symbol: "hand.raised.fill"
        title: "A few permissions"
        subtitle: "Each one turns on a feature. Tamberlyn checks them again while this window is open."
    }

    Repeater {
        model: step.guide ? step.guide.permissions.rows : null

        SetupRow {
            width: step.width
            onActivated: (key, action) => step.guide.permissions.act(key, action)
            onCopyRequested: command => step.guide.copyCommand(command)
        }
    }
}
