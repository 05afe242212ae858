pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The About page: the application's mark, name and version, and its four actions.
Item {
    id: page

    property AboutSettingsModel model

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -20
        spacing: 14

        RoundedBox {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            radius: DS.panelRadius
            color: DS.islandBlack
            border.color: DS.outline

            RoundedBox {
                anchors.centerIn: parent
                width: 58
                height: 18
                radius: 9
                color: DS.bright
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tamberlyn"
                textFormat: Text.PlainText
                font: DS.heading
                color: DS.primary
            }
            Text {
                objectName: "version"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.model.versionText
                textFormat: Text.PlainText
                font: DS.callout
                color: DS.secondary
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 6
            spacing: 10

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                DSButton {
                    text: "Open Setup Guide"
                    onClicked: page.model.openSetupGuide()
                }
                DSButton {
                    visible: page.model.updatesConfigured
                    text: "Check for Updates"
                    onClicked: page.model.checkForUpdates()
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                DSButton {
                    text: "Send Feedback\u2026"
                    onClicked: page.model.sendFeedback()
                }
                DSButton {
                    text: "Quit Tamberlyn"
                    onClicked: page.model.quit()
                }
            }
        }
    }
}
