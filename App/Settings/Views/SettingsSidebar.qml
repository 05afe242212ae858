pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The settings window's left column: one row per page with its icon and title; the selected
// page's row is highlighted and a click selects its page.
Rectangle {
    id: sidebar

    property SettingsWindowModel model

    color: DS.sidebarSurface

    Column {
        id: rows
        anchors.fill: parent
        anchors.topMargin: 14
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 2

        Repeater {
            model: sidebar.model ? sidebar.model.pages : []

            delegate: RoundedBox {
                id: row

                required property var modelData

                objectName: "sidebar-" + row.modelData.id
                width: rows.width
                height: 32
                radius: DS.fieldRadius
                color: sidebar.model && sidebar.model.page === row.modelData.id ? DS.fillSelected
                     : pointer.containsMouse ? DS.fillFaint : "transparent"

                SettingsIcon {
                    id: icon
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: row.modelData.symbol
                    tint: row.modelData.color
                    size: 19
                }

                Text {
                    anchors.left: icon.right
                    anchors.leftMargin: 9
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.title
                    textFormat: Text.PlainText
                    font: DS.callout
                    color: DS.primary
                }

                MouseArea {
                    id: pointer
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: sidebar.model.page = row.modelData.id
                }
            }
        }
    }
}
