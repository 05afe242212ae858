pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The Now Playing page: one switch.
SettingsForm {
    id: page

    property MediaSettingsModel model

    SettingsSection {
        SettingsSwitchRow {
            objectName: "nowPlaying"
            label: "Show what's playing in your music players"
            on: page.model.nowPlayingEnabled
            onToggled: (on) => page.model.nowPlayingEnabled = on
        }
    }
}
