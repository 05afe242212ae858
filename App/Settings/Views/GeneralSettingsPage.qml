pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// The General page: login, island style, updates, hover, displays.
SettingsForm {
    id: page

    property GeneralSettingsModel model

    SettingsSection {
        SettingsSwitchRow {
            objectName: "launchAtLogin"
            label: "Open Tamberlyn at login"
            on: page.model.launchAtLogin
            onToggled: (on) => page.model.launchAtLogin = on
        }
    }

    SettingsSection {
        footer: "Glass: black at the notch, melting into frosted glass when the island is open. Black: solid black."

        SettingsRow {
            label: "Island style"
            DSSegmented {
                objectName: "islandStyle"
                choices: ["Black", "Glass"]
                current: page.model.islandStyle
                onChosen: (index) => page.model.islandStyle = index
            }
        }
    }

    SettingsSection {
        header: "Updates"

        SettingsRow {
            label: page.model.versionText
            Text {
                visible: !page.model.updatesConfigured
                text: "Updates are off in this build"
                textFormat: Text.PlainText
                font: DS.callout
                color: DS.secondary
            }
            DSButton {
                visible: page.model.updatesConfigured
                text: page.model.updateButtonTitle
                onClicked: page.model.checkForUpdates()
            }
        }
    }

    SettingsSection {
        header: "Island"
        footer: page.model.islandFooter

        SettingsSwitchRow {
            objectName: "openOnHover"
            label: "Open when the pointer reaches the notch"
            on: page.model.openOnHover
            onToggled: (on) => page.model.openOnHover = on
        }
        SettingsRow {
            label: "Hover delay"
            DSSlider {
                id: delaySlider
                objectName: "hoverDelay"
                width: 160
                from: 0
                to: 0.5
                stepSize: 0.01
                snapMode: T.Slider.SnapAlways
                value: page.model.hoverDelay
                onMoved: page.model.hoverDelay = delaySlider.value
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                horizontalAlignment: Text.AlignRight
                text: page.model.hoverDelayText
                textFormat: Text.PlainText
                font: DS.code
                color: DS.secondary
            }
        }
        SettingsSwitchRow {
            objectName: "haptics"
            label: "Haptic feedback"
            switchEnabled: page.model.hapticsAvailable
            on: page.model.hapticsEnabled
            onToggled: (on) => page.model.hapticsEnabled = on
        }
    }

    SettingsSection {
        header: "Displays"

        SettingsRow {
            label: "Show the island on"
            DSDropDown {
                objectName: "displayChoice"
                width: 240
                model: page.model.displayChoices
                currentIndex: page.model.displayChoice
                onActivated: (index) => page.model.displayChoice = index
            }
        }
        SettingsRow {
            label: "Width on screens without a notch"
            DSSlider {
                id: widthSlider
                objectName: "notchWidth"
                width: 160
                from: 140
                to: 260
                stepSize: 2
                snapMode: T.Slider.SnapAlways
                value: page.model.notchWidth
                onMoved: page.model.notchWidth = widthSlider.value
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                horizontalAlignment: Text.AlignRight
                text: page.model.notchWidthText
                textFormat: Text.PlainText
                font: DS.code
                color: DS.secondary
            }
        }
    }
}
