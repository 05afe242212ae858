pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The Shelf & System page: the shelf, the live activities and the lock-screen option.
SettingsForm {
    id: page

    property SystemSettingsModel model

    SettingsSection {
        footer: "Drag files to the notch to keep them. Then drag them into an app or share them."

        SettingsSwitchRow {
            objectName: "shelf"
            label: "File shelf"
            on: page.model.shelfEnabled
            onToggled: (on) => page.model.shelfEnabled = on
        }
    }

    SettingsSection {
        header: "Live activities"

        SettingsSwitchRow {
            objectName: "battery"
            label: "Charging and low battery"
            on: page.model.batteryEnabled
            onToggled: (on) => page.model.batteryEnabled = on
        }
        SettingsSwitchRow {
            objectName: "bluetooth"
            label: "AirPods and Bluetooth audio"
            on: page.model.bluetoothEnabled
            onToggled: (on) => page.model.bluetoothEnabled = on
        }
    }

    SettingsSection {
        header: "Experimental"
        footer: page.model.lockScreenFooter

        SettingsSwitchRow {
            objectName: "lockScreen"
            label: "Show on the lock screen"
            switchEnabled: page.model.lockScreenAvailable
            on: page.model.lockScreenEnabled
            onToggled: (on) => page.model.lockScreenEnabled = on
        }
    }
}
