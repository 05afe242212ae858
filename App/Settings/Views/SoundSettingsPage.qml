pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The Sounds page: the cues on or off, their volume and a preview.
SettingsForm {
    id: page

    property MediaSettingsModel model

    SettingsSection {
        footer: "Short 8-bit sounds."

        SettingsSwitchRow {
            objectName: "sounds"
            label: "Play sounds for agents, meetings and charging"
            on: page.model.soundsEnabled
            onToggled: (on) => page.model.soundsEnabled = on
        }
        SettingsRow {
            visible: page.model.soundsEnabled
            label: "Volume"
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "speaker.fill"
                size: 13
                color: DS.secondary
            }
            DSSlider {
                id: volumeSlider
                objectName: "volume"
                width: 160
                from: 0
                to: 1
                value: page.model.soundVolume
                onMoved: page.model.soundVolume = volumeSlider.value
            }
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "speaker.wave.3.fill"
                size: 13
                color: DS.secondary
            }
        }
        SettingsRow {
            visible: page.model.soundsEnabled
            label: "Preview"
            DSButton {
                text: "Done"
                onClicked: page.model.preview("done")
            }
            DSButton {
                text: "Needs you"
                onClicked: page.model.preview("needsYou")
            }
        }
    }
}
