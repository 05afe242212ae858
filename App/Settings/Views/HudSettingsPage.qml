pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The Volume & Brightness page: the island's volume and brightness display, and whether the
// media keys can be taken over here.
SettingsForm {
    id: page

    property MediaSettingsModel model

    SettingsSection {
        footer: "Hold Alt+Shift and press a volume or brightness key for smaller steps. Brightness works only on the built-in screen."

        SettingsSwitchRow {
            objectName: "hud"
            label: "Show volume and brightness in the island"
            on: page.model.hudEnabled
            onToggled: (on) => page.model.hudEnabled = on
        }
    }

    SettingsSection {
        visible: page.model.hudEnabled
        footer: page.model.hudFooter

        SettingsRow {
            label: "Keyboard access"
            SettingsStatusText {
                objectName: "keyAccess"
                ok: page.model.keyAccess
                okText: page.model.keyAccessText
                notText: page.model.keyAccessText
            }
        }
    }
}
