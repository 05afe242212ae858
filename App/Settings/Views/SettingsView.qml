import QtQuick
import Tamberlyn

// The settings window's content: the sidebar of eight pages on the left and the selected page
// on the right, under its title. The page is built anew each time it is selected. Every
// control of the pages is one of the DS* controls, drawn from the design tokens.
Rectangle {
    id: view

    property SettingsWindowModel model

    implicitWidth: 720
    implicitHeight: 560
    color: DS.windowSurface

    SettingsSidebar {
        id: sidebar
        width: 215
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        model: view.model
    }

    Item {
        id: detail
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Text {
            id: pageTitle
            objectName: "pageTitle"
            x: 20
            y: 18
            text: view.model ? view.model.pageTitle : ""
            textFormat: Text.PlainText
            font: DS.windowTitle
            color: DS.primary
        }

        Loader {
            id: pageLoader
            objectName: "pageLoader"
            anchors.top: pageTitle.bottom
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            sourceComponent: {
                if (!view.model)
                    return null;
                switch (view.model.shownPage) {
                case "agents": return agentsPage;
                case "widgets": return widgetsPage;
                case "nowPlaying": return nowPlayingPage;
                case "hud": return hudPage;
                case "sounds": return soundsPage;
                case "system": return systemPage;
                case "about": return aboutPage;
                default: return generalPage;
                }
            }
        }
    }

    Component {
        id: generalPage
        GeneralSettingsPage { model: view.model.general }
    }
    Component {
        id: agentsPage
        AgentSettingsPage { model: view.model.agents }
    }
    Component {
        id: widgetsPage
        WidgetSettingsPage { model: view.model.widgets }
    }
    Component {
        id: nowPlayingPage
        NowPlayingSettingsPage { model: view.model.media }
    }
    Component {
        id: hudPage
        HudSettingsPage { model: view.model.media }
    }
    Component {
        id: soundsPage
        SoundSettingsPage { model: view.model.media }
    }
    Component {
        id: systemPage
        SystemSettingsPage { model: view.model.system }
    }
    Component {
        id: aboutPage
        AboutSettingsPage { model: view.model.about }
    }
}
