pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// One agent's connection row: its mark on a black square, its title and status line, then the
// buttons its state offers, the menu with "Disconnect" and the "Track" switch. The row only
// reports what was pressed (acted with the action's name, trackingToggled); the page acts.
// Everything shown comes from the agent's files and is drawn as plain text.
Item {
    id: row

    required property string agent
    required property string title
    required property string status
    required property bool warning
    required property var actions
    required property bool hasMenu
    required property bool showsTracking
    required property bool tracking

    signal acted(string action)
    signal trackingToggled(bool on)

    objectName: "agentRow-" + row.agent
    width: parent ? parent.width : 0
    implicitHeight: 52

    Rectangle {
        visible: row.y > 0
        x: 12
        width: row.width - 24
        height: 1
        color: DS.fill
    }

    RoundedBox {
        id: markTile
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        radius: 7
        color: "black"

        AgentMark {
            anchors.centerIn: parent
            agent: row.agent
            size: 20
        }
    }

    Column {
        anchors.left: markTile.right
        anchors.leftMargin: 12
        anchors.right: controls.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: DS.calloutMedium
            color: DS.primary
        }
        Text {
            objectName: "status"
            width: parent.width
            text: row.status
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font: DS.caption
            color: row.warning ? DS.orange : DS.secondary
        }
    }

    Row {
        id: controls
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Repeater {
            model: row.actions

            delegate: DSButton {
                id: actionButton

                required property var modelData

                objectName: "action-" + actionButton.modelData.action
                text: actionButton.modelData.title
                onClicked: row.acted(actionButton.modelData.action)
            }
        }

        DSButton {
            id: menuButton
            objectName: "rowMenu"
            visible: row.hasMenu
            anchors.verticalCenter: parent.verticalCenter
            plain: true
            symbol: "ellipsis.circle"
            Accessible.name: "More"
            onClicked: rowMenu.popup(menuButton, 0, menuButton.height)

            IslandMenu {
                id: rowMenu
                IslandMenuItem {
                    objectName: "disconnect"
                    text: "Disconnect"
                    onTriggered: row.acted("disconnect")
                }
            }
        }

        DSSwitch {
            id: trackSwitch
            objectName: "track"
            visible: row.showsTracking
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: "Track"
            checked: row.tracking
            onToggled: {
                row.trackingToggled(trackSwitch.checked);
                trackSwitch.checked = Qt.binding(function() { return row.tracking; });
            }
        }
    }
}
