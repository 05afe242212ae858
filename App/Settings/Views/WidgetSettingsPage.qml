pragma ComponentBehavior: Bound
import QtQuick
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
            DSDropDown {
                id: listChoice
                objectName: "reminderListChoice"
                width: 240
                model: page.model.reminderListTitles
                currentIndex: page.model.reminderListChoice
                onActivated: (index) => page.model.chooseReminderList(index)

                // Each list with a dot in its colour; "All lists" first, without one.
                dotColors: page.model.reminderListColors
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
            Text {
                objectName: "calendarAccessText"
                visible: !page.model.calendarAllowed
                anchors.verticalCenter: parent.verticalCenter
                text: page.model.notAnsweringText
                textFormat: Text.PlainText
                font: DS.callout
                color: DS.secondary
            }
            DSButton {
                visible: !page.model.calendarAllowed
                text: "Try Again"
                onClicked: page.model.requestCalendar()
            }
        }
        SettingsRow {
            label: "Reminders"
            SettingsStatusText {
                visible: page.model.remindersAllowed
                okText: "Allowed"
            }
            Text {
                objectName: "remindersAccessText"
                visible: !page.model.remindersAllowed
                anchors.verticalCenter: parent.verticalCenter
                text: page.model.notAnsweringText
                textFormat: Text.PlainText
                font: DS.callout
                color: DS.secondary
            }
            DSButton {
                visible: !page.model.remindersAllowed
                text: "Try Again"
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
