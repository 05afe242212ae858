pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Fusion
import Tamberlyn

// The Widgets page: the Home widgets to offer, the reminders list, and the access behind them.
SettingsForm {
    id: page

    property WidgetSettingsModel model

    SettingsSection {
        header: "Widget stack"
        footer: "Widgets show next to Now Playing on the Home tab. Swipe with two fingers or use the arrows to change the widget."

        SettingsSwitchRow {
            id: calendarRow
            objectName: "widget-calendar"
            label: "Calendar"
            on: page.model.calendarWidget
            onToggled: (on) => page.model.setWidget("calendar", on)
            leading: CalendarGlyph {
                size: 18
            }
        }
        SettingsSwitchRow {
            id: pullRequestsRow
            objectName: "widget-pullRequests"
            label: "Pull requests"
            on: page.model.pullRequestsWidget
            onToggled: (on) => page.model.setWidget("pullRequests", on)
            leading: SettingsIcon {
                symbol: "arrow.triangle.pull"
                tint: DS.purple
                size: 18
            }
        }
        SettingsSwitchRow {
            id: remindersRow
            objectName: "widget-reminders"
            label: "Reminders"
            on: page.model.remindersWidget
            onToggled: (on) => page.model.setWidget("reminders", on)
            leading: SettingsIcon {
                symbol: "checklist"
                tint: DS.orange
                size: 18
            }
        }
    }

    SettingsSection {
        visible: page.model.showsReminderLists
        header: "Reminders"
        footer: "The notch shows this list. New reminders go to this list. With All lists, they go to your default list."

        SettingsRow {
            label: "List"
            ComboBox {
                id: listChoice
                objectName: "reminderListChoice"
                width: 240
                model: page.model.reminderListTitles
                currentIndex: page.model.reminderListChoice
                onActivated: (index) => page.model.chooseReminderList(index)

                // Each list with a dot in its colour; "All lists" first, without one.
                delegate: ItemDelegate {
                    id: choice

                    required property int index
                    required property string modelData

                    width: listChoice.width
                    highlighted: listChoice.highlightedIndex === choice.index
                    contentItem: Row {
                        spacing: 6

                        Rectangle {
                            visible: choice.index > 0
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            radius: 5
                            color: page.model.reminderListColors[choice.index] ?? "transparent"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: choice.modelData
                            textFormat: Text.PlainText
                            color: choice.palette.text
                            font: choice.font
                        }
                    }
                }
            }
        }
    }

    SettingsSection {
        header: "Access"

        SettingsRow {
            label: "Calendar"
            SettingsStatusText {
                visible: page.model.calendarAllowed
                okText: "Allowed"
            }
            Button {
                visible: !page.model.calendarAllowed
                text: "Allow\u2026"
                onClicked: page.model.requestCalendar()
            }
        }
        SettingsRow {
            label: "Reminders"
            SettingsStatusText {
                visible: page.model.remindersAllowed
                okText: "Allowed"
            }
            Button {
                visible: !page.model.remindersAllowed
                text: "Allow\u2026"
                onClicked: page.model.requestReminders()
            }
        }
        SettingsRow {
            label: "GitHub"
            SettingsStatusText {
                visible: page.model.gitHubReady
                okText: page.model.gitHubText
            }
            Text {
                objectName: "gitHubText"
                visible: !page.model.gitHubReady
                text: page.model.gitHubText
                textFormat: Text.PlainText
                font: DS.callout
                color: DS.secondary
            }
        }
    }
}
