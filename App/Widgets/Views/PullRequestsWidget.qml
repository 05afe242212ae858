pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The pull-requests page of the Home widgets: the header, then a loading line, a setup hint
// with a command to copy, a failure or empty line, or the scrolling list of pull requests.
Item {
    id: widget

    required property PullRequestsWidgetModel model
    property bool navigation: false

    implicitWidth: 196
    implicitHeight: 100

    Component.onCompleted: widget.model.appear()

    WidgetHeader {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTr("PULL REQUESTS")
        tint: widget.model.tint
        navigation: widget.navigation
    }

    Item {
        id: body

        anchors.top: header.bottom
        anchors.topMargin: 7
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Text {
            id: line

            visible: widget.model.content !== "list" && widget.model.content !== "hint"
            width: parent.width
            text: widget.model.message
            textFormat: Text.PlainText
            font: DS.caption
            color: widget.model.content === "loading" ? DS.tertiary : DS.secondary
            wrapMode: Text.Wrap
        }

        Column {
            id: hint

            visible: widget.model.content === "hint"
            width: parent.width
            spacing: 5

            Text {
                id: hintMessage

                objectName: "setupHintMessage"
                width: parent.width
                text: widget.model.message
                textFormat: Text.PlainText
                font: DS.caption
                color: DS.secondary
                wrapMode: Text.Wrap
            }

            RoundedBox {
                id: commandChip

                width: commandText.implicitWidth + 12
                height: commandText.implicitHeight + 4
                radius: 5
                color: DS.fill

                TextEdit {
                    id: commandText

                    objectName: "setupHintCommand"
                    anchors.centerIn: parent
                    text: widget.model.command
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    font: DS.mono
                    color: DS.primary
                    selectionColor: DS.selection
                }
            }
        }

        ListView {
            id: list

            objectName: "pullRequestList"
            visible: widget.model.content === "list"
            anchors.fill: parent
            clip: true
            spacing: 7
            boundsBehavior: Flickable.StopAtBounds
            model: widget.model
            bottomMargin: 2

            delegate: Item {
                id: row

                required property int index
                required property string title
                required property string subtitle
                required property color subtitleColor
                required property color dotColor

                width: ListView.view.width
                height: texts.implicitHeight

                RoundedBox {
                    id: dot

                    x: 0
                    y: titleLine.y + titleLine.baselineOffset - 3.5 - 3
                    width: 6
                    height: 6
                    radius: 3
                    color: row.dotColor
                }

                Column {
                    id: texts

                    anchors.left: dot.right
                    anchors.leftMargin: 7
                    anchors.right: parent.right
                    spacing: 1

                    Text {
                        id: titleLine

                        width: parent.width
                        text: row.title
                        textFormat: Text.PlainText
                        font: DS.captionEmphasis
                        color: rowHover.hovered ? DS.primary : DS.bright
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    Text {
                        id: subtitleLine

                        width: parent.width
                        text: row.subtitle
                        textFormat: Text.PlainText
                        font: DS.micro
                        color: row.subtitleColor
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }

                HoverHandler { id: rowHover }
                TapHandler { id: rowTap; onTapped: widget.model.open(row.index) }
                ToolTipText { id: rowTip; shown: rowHover.hovered; text: row.title }
            }
        }

        ListFade {
            id: fade

            flickable: list
        }
    }
}
