pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// The settings window's left column: one row per page with its icon and title; the selected
// page's row is highlighted. A click selects its page; the list takes the keyboard from Tab
// or a click, Up and Down then select the neighbouring page, and while the keyboard reached it
// by Tab the selected row carries the focus ring.
T.Control {
    id: sidebar

    property SettingsWindowModel model

    focusPolicy: Qt.StrongFocus

    Keys.onUpPressed: if (sidebar.model) sidebar.model.selectNeighbour(-1)
    Keys.onDownPressed: if (sidebar.model) sidebar.model.selectNeighbour(1)

    background: Rectangle {
        color: DS.sidebarSurface
    }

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
                readonly property bool selected: sidebar.model !== null
                                                 && sidebar.model.page === row.modelData.id

                objectName: "sidebar-" + row.modelData.id
                width: rows.width
                height: 32
                radius: DS.fieldRadius
                color: row.selected ? DS.fillSelected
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
                    onClicked: {
                        sidebar.forceActiveFocus(Qt.MouseFocusReason);
                        sidebar.model.page = row.modelData.id;
                    }
                }

                DSFocusRing {
                    objectName: "sidebarFocusRing"
                    shown: row.selected && sidebar.visualFocus
                    innerRadius: DS.fieldRadius
                }
            }
        }
    }
}
