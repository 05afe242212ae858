pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The reminders page of the Home widgets: the header, then the request for access, or the
// reminders (a circle that completes each, the title and its due label) followed by the
// new-reminder row, whose field adds a reminder on Return and keeps itself open. The rows and
// the new-reminder row share one scrolling column: the row stays the same item while the list
// changes, so its field keeps the focus across an added reminder, and the list scrolls to keep
// the field in view while it is open.
Item {
    id: widget

    required property RemindersWidgetModel model
    property bool navigation: false

    implicitWidth: 196
    implicitHeight: 100

    Component.onCompleted: widget.model.appear()
    Component.onDestruction: widget.model.endEntry()

    WidgetHeader {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTr("REMINDERS")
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
            id: accessNote

            visible: widget.model.asksForAccess
            width: parent.width
            text: qsTr("See your reminders and complete them here.")
            textFormat: Text.PlainText
            font: DS.caption
            color: DS.secondary
            wrapMode: Text.Wrap
        }

        GlassButton {
            id: allow

            visible: widget.model.asksForAccess
            anchors.bottom: parent.bottom
            text: qsTr("Allow Reminders")
            onClicked: widget.model.requestAccess()
        }

        Flickable {
            id: list

            // Scrolls just enough to show the whole new-reminder row while its field is open.
            function revealEntry() {
                if (!widget.model.adding)
                    return;
                const bottom = newRow.y + newRow.height + column.bottomPadding;
                if (bottom > list.contentY + list.height)
                    list.contentY = Math.max(0, bottom - list.height);
                else if (newRow.y < list.contentY)
                    list.contentY = newRow.y;
            }

            objectName: "reminderList"
            visible: widget.model.authorized
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: column.implicitHeight

            Column {
                id: column

                width: list.width
                spacing: 6
                bottomPadding: 8

                Repeater {
                    id: rows

                    model: widget.model

                    delegate: Item {
                        id: row

                        required property int index
                        required property string title
                        required property string dueLabel
                        required property bool overdue
                        required property color listColor
                        required property bool checked

                        width: column.width
                        height: texts.implicitHeight

                        Symbol {
                            id: circle

                            y: titleLine.y + titleLine.baselineOffset - 4 - height / 2
                            name: row.checked ? "checkmark.circle.fill" : "circle"
                            size: 12
                            color: row.checked ? row.listColor
                                               : (circleHover.hovered ? DS.secondary : DS.tertiary)

                            HoverHandler { id: circleHover }
                            TapHandler { id: circleTap; onTapped: widget.model.check(row.index) }
                        }

                        Column {
                            id: texts

                            anchors.left: circle.right
                            anchors.leftMargin: 8
                            anchors.right: parent.right
                            spacing: 1

                            Text {
                                id: titleLine

                                width: parent.width
                                text: row.title
                                textFormat: Text.PlainText
                                font.family: DS.captionEmphasis.family
                                font.pixelSize: DS.captionEmphasis.pixelSize
                                font.weight: DS.captionEmphasis.weight
                                font.strikeout: row.checked
                                color: row.checked ? DS.tertiary : DS.bright
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }

                            Text {
                                id: dueLine

                                visible: row.dueLabel !== ""
                                text: row.dueLabel
                                textFormat: Text.PlainText
                                font: DS.micro
                                color: row.overdue ? Qt.rgba(DS.widgetRed.r, DS.widgetRed.g, DS.widgetRed.b, 0.9) : DS.tertiary
                            }
                        }
                    }
                }

                Item {
                    id: newRow

                    width: column.width
                    height: 22
                    // The row the user types into stays at full strength, wherever it is.
                    onYChanged: list.revealEntry()

                    Symbol {
                        id: plus

                        anchors.verticalCenter: parent.verticalCenter
                        name: widget.model.adding ? "circle" : "plus.circle.fill"
                        size: 12
                        color: widget.model.adding ? DS.tertiary
                                                   : Qt.rgba(widget.model.tint.r, widget.model.tint.g,
                                                             widget.model.tint.b, 0.9)
                    }

                    // After a reminder the store did not save, the row says so until its text
                    // is taken back into the field.
                    Text {
                        id: placeholder

                        objectName: "newReminderPlaceholder"
                        visible: !widget.model.adding || field.text === ""
                        anchors.left: plus.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: widget.model.unsavedNote !== "" ? widget.model.unsavedNote : qsTr("New Reminder")
                        textFormat: Text.PlainText
                        font: DS.captionEmphasis
                        color: widget.model.unsavedNote !== "" ? Qt.rgba(DS.widgetRed.r, DS.widgetRed.g, DS.widgetRed.b, 0.9)
                                                               : DS.tertiary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    TextInput {
                        id: field

                        objectName: "newReminderField"
                        visible: widget.model.adding
                        anchors.left: plus.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        font: DS.captionEmphasis
                        color: DS.primary
                        clip: true
                        onActiveFocusChanged: widget.model.setFieldFocused(activeFocus)
                        onVisibleChanged: if (!visible) text = ""
                        onAccepted: {
                            const keep = widget.model.submit(text);
                            text = "";
                            if (keep) Qt.callLater(field.forceActiveFocus);
                        }
                        Keys.onEscapePressed: {
                            text = "";
                            focus = false;
                            widget.model.endEntry();
                        }
                    }

                    TapHandler {
                        id: newTap

                        enabled: !widget.model.adding
                        onTapped: {
                            widget.model.start();
                            field.text = widget.model.takeUnsaved();
                            Qt.callLater(field.forceActiveFocus);
                        }
                    }
                }
            }
        }

        ListFade {
            id: fade

            flickable: list
        }

        Connections {
            target: widget.model

            function onAddingChanged() { list.revealEntry() }
        }
    }
}
