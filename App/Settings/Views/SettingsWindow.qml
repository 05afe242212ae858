pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Tamberlyn

// The settings window: the sidebar and the selected page on the window's dark ground. The
// controller sets its title, size and place.
Window {
    id: settingsWindow

    required property SettingsWindowModel model

    width: 720
    height: 560
    color: DS.windowSurface

    SettingsView {
        id: view
        anchors.fill: parent
        model: settingsWindow.model
    }
}
