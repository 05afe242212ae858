pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The last page: setup is complete, six tips for the island, and the launch-at-login switch.
Item {
    id: step

    property SetupGuide guide

    Column {
        anchors.centerIn: parent
        width: step.width
        spacing: 18

        Symbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "checkmark.circle.fill"
            size: 56
            color: DS.green
        }

        Text {
            width: parent.width
            text: "You're all set"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: DS.largeTitle
            color: DS.primary
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 420)
            spacing: 12
            topPadding: 4

            Repeater {
                model: step.guide ? step.guide.tips : []

                Row {
                    id: tip

                    required property var modelData

                    width: parent.width
                    spacing: 14

                    Symbol {
                        width: 22
                        anchors.verticalCenter: parent.verticalCenter
                        name: tip.modelData.symbol
                        size: 13
                        color: DS.accent
                    }

                    Text {
                        width: tip.width - 36
                        anchors.verticalCenter: parent.verticalCenter
                        text: tip.modelData.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: DS.callout
                        color: DS.secondary
                    }
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            topPadding: 10

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Open Tamberlyn when you log in"
                textFormat: Text.PlainText
                font: DS.callout
                color: DS.primary
            }

            DSSwitch {
                id: toggle

                objectName: "launchAtLogin"
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: "Open Tamberlyn when you log in"
                checked: step.guide ? step.guide.launchAtLogin : false
                onToggled: {
                    step.guide.launchAtLogin = toggle.checked;
                    // Shows what the system really registered, also when that failed.
                    toggle.checked = Qt.binding(() => step.guide.launchAtLogin);
                }
            }
        }
    }
}
