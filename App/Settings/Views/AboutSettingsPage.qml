pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The About page: the application's icon, name and version, and its four actions.
Item {
    id: page

    property AboutSettingsModel model

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -20
        spacing: 14

        // The application's own icon, as packaged (and built into the program).
        Image {
            objectName: "applicationIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            source: "qrc:/tamberlyn/icons/256/tamberlyn.png"
            sourceSize: Qt.size(256, 256)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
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
