pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The Agents page: the socket error, every agent's hooks, the approval choices, the usage
// limits the island shows, and the last installer failure.
SettingsForm {
    id: page

    property AgentSettingsModel model

    SettingsSection {
        visible: page.model.zizoduError.length > 0

        SettingsRow {
            Row {
                spacing: 6
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle.fill"
                    size: 13
                    color: DS.orange
                }
                Text {
                    objectName: "zizoduError"
                    anchors.verticalCenter: parent.verticalCenter
                    width: page.columnWidth - 60
                    text: page.model.zizoduError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DS.callout
                    color: DS.orange
                }
            }
        }
    }

    SettingsSection {
        header: "Agents"
        footer: "Tamberlyn adds small hooks to each agent's settings, or a plugin for OpenCode and Amp. It keeps your own hooks. It saves a backup in ~/.tamberlyn/backups before each change. Approvals in the notch work for Claude Code, Codex, Devin and OpenCode."

        Repeater {
            model: page.model.rows

            delegate: AgentConnectionRow {
                id: agentRow
                onActed: (action) => page.model.act(agentRow.agent, action)
                onTrackingToggled: (on) => page.model.setTracking(agentRow.agent, on)
            }
        }
    }

    SettingsSection {
        header: "Approvals"

        SettingsSwitchRow {
            label: "Approve permission requests from the notch"
            on: page.model.approveFromNotch
            onToggled: (on) => page.model.approveFromNotch = on
        }
        SettingsSwitchRow {
            label: "Open the island when an agent needs you"
            on: page.model.autoOpenOnAttention
            onToggled: (on) => page.model.autoOpenOnAttention = on
        }
        SettingsRow {
            label: "Hide finished sessions after"
            DSDropDown {
                objectName: "hideFinished"
                width: 150
                model: page.model.hideFinishedChoices
                currentIndex: page.model.hideFinishedIndex
                onActivated: (index) => page.model.hideFinishedIndex = index
            }
        }
    }

    SettingsSection {
        objectName: "waylandKeys"
        visible: page.model.showsWaylandKeys
        header: "Keys in Wayland windows"
        footer: "GNOME passes Ctrl+Y, Ctrl+N and Ctrl+Return to a card over which the pointer rests, while a Wayland window has the keyboard, only once this is on. Tamberlyn takes the keyboard only while the pointer rests on a card or a menu is open."

        SettingsRow {
            label: "Card keys over Wayland windows"

            SettingsStatusText {
                anchors.verticalCenter: parent.verticalCenter
                ok: page.model.waylandKeysAllowed
                okText: "On"
                notText: "Off"
            }
            DSButton {
                objectName: "turnOnWaylandKeys"
                visible: !page.model.waylandKeysAllowed
                anchors.verticalCenter: parent.verticalCenter
                text: "Turn On"
                onClicked: page.model.allowWaylandKeys()
            }
        }
        SettingsRow {
            visible: !page.model.waylandKeysAllowed
            label: "Or in a terminal"

            CommandChip {
                maximumWidth: page.columnWidth - 140
                command: page.model.waylandKeysCommand
                onCopyRequested: command => page.model.copyCommand(command)
            }
        }
    }

    SettingsSection {
        header: "Usage limits"
        footer: page.model.usageFooter

        SettingsRow {
            label: "Show in the island"
            DSDropDown {
                objectName: "usageMode"
                width: 180
                model: ["Most used agents", "Choose two"]
                currentIndex: page.model.usageMode
                onActivated: (index) => page.model.usageMode = index
            }
        }

        Repeater {
            model: page.model.usageRows

            delegate: SettingsRow {
                id: usageRow

                required property string agent
                required property string title
                required property string text
                required property bool hasMeters
                required property bool chosen
                required property string tooltip

                label: usageRow.title
                leading: AgentMark {
                    agent: usageRow.agent
                    size: 14
                    // This window's labels are white, as the island's marks are.
                    inWindow: false
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: usageRow.text
                    textFormat: Text.PlainText
                    font: usageRow.hasMeters ? DS.code : DS.callout
                    color: DS.secondary
                }
                DSCheckBox {
                    id: usageCheck
                    objectName: "usage-" + usageRow.agent
                    visible: page.model.usageMode === 1
                    anchors.verticalCenter: parent.verticalCenter
                    checked: usageRow.chosen
                    Accessible.name: "Show in the island"
                    onToggled: {
                        page.model.setUsageChosen(usageRow.agent, usageCheck.checked);
                        usageCheck.checked = Qt.binding(function() { return usageRow.chosen; });
                    }

                    IslandToolTip {
                        shown: usageCheck.hovered
                        text: usageRow.tooltip
                    }
                }
            }
        }
    }

    Text {
        objectName: "installerError"
        visible: page.model.error.length > 0
        width: page.columnWidth
        leftPadding: 4
        text: page.model.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: DS.caption
        color: DS.red
    }
}
