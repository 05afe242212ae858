pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// One item of a setup step: its icon, title and status line, its buttons at the trailing end
// and, below, an explanation and numbered instructions. A delegate of a SetupRowList.
RoundedBox {
    id: row

    required property string key

    objectName: "row-" + row.key
    required property string title
    required property string status
    required property string statusText
    required property string statusSymbol
    required property string agent
    required property string appIcon
    required property string symbol
    required property real iconSize
    required property bool iconInWindow
    required property string iconColor
    required property var buttons
    required property var instructions
    required property string detailText

    signal activated(string key, string action)
    signal copyRequested(string command)

    readonly property color statusColor: row.status === "done" ? DS.green
        : row.status === "attention" ? DS.orange
        : row.status === "pending" ? DS.secondary : DS.tertiary

    implicitHeight: content.implicitHeight + 28
    radius: 12
    color: DS.fillFaint

    Column {
        id: content

        x: DS.cardInset
        y: DS.cardInset
        width: row.width - 2 * DS.cardInset
        spacing: 10

        Item {
            width: content.width
            height: Math.max(28, texts.implicitHeight, accessory.implicitHeight)

            Item {
                id: icon

                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter

                AgentMark {
                    visible: row.agent !== ""
                    anchors.centerIn: parent
                    agent: row.agent !== "" ? row.agent : "claude"
                    size: row.iconSize
                    inWindow: row.iconInWindow
                }

                AppIconView {
                    objectName: "appIcon-" + row.key
                    visible: row.agent === "" && row.appIcon !== ""
                    anchors.fill: parent
                    bundleID: row.appIcon
                    fallback: row.symbol
                }

                Symbol {
                    visible: row.agent === "" && row.appIcon === ""
                    anchors.centerIn: parent
                    name: row.symbol
                    size: row.iconSize
                    color: row.iconColor === "purple" ? DS.purple : row.iconColor === "green" ? DS.green : DS.secondary
                }
            }

            Column {
                id: texts

                x: 40
                width: parent.width - 40 - accessory.width - 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    text: row.title
                    textFormat: Text.PlainText
                    font: DS.title
                    color: DS.primary
                }

                Row {
                    spacing: 4
                    visible: row.statusText !== "" || row.statusSymbol !== ""

                    Symbol {
                        visible: row.statusSymbol !== ""
                        name: row.statusSymbol
                        size: 11.5
                        color: row.statusColor
                        anchors.verticalCenter: parent.verticalCenter
                    }

                    Text {
                        objectName: "statusText"
                        width: Math.min(implicitWidth, texts.width - 16)
                        text: row.statusText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: DS.textFamily
                        font.pixelSize: 12
                        font.weight: (row.status === "done" || row.status === "attention")
                                     ? Font.Medium : Font.Normal
                        color: row.statusColor
                    }
                }
            }

            Row {
                id: accessory

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Repeater {
                    model: row.buttons

                    DSButton {
                        required property var modelData

                        text: modelData.title
                        onClicked: row.activated(row.key, modelData.action)
                    }
                }
            }
        }

        Column {
            x: 40
            width: content.width - 40
            spacing: 10
            visible: row.detailText !== "" || row.instructions.length > 0

            Text {
                visible: row.detailText !== ""
                width: parent.width
                text: row.detailText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: DS.body
                color: DS.secondary
            }

            Instructions {
                visible: row.instructions.length > 0
                width: parent.width
                items: row.instructions
                onCopyRequested: command => row.copyRequested(command)
            }
        }
    }
}
