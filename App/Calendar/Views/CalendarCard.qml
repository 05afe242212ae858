pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The calendar page of the Home widgets, 100 points high: today's weekday and day, then the
// next three events, "No more events today", or the request for calendar access.
Item {
    id: card

    required property CalendarCardModel model
    property bool navigation: false

    implicitWidth: 196
    implicitHeight: 100
    height: 100

    Component.onCompleted: card.model.appear()

    WidgetHeader {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        title: card.model.weekday
        tint: DS.calendarRed
        detail: card.model.dayOfMonth
        navigation: card.navigation
    }

    Item {
        id: body

        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Text {
            id: note

            visible: card.model.content !== "list"
            width: parent.width
            text: card.model.content === "access" ? qsTr("See your next events here.")
                                                  : qsTr("No more events today")
            textFormat: Text.PlainText
            font: DS.caption
            color: DS.secondary
            wrapMode: Text.Wrap
        }

        GlassButton {
            id: allow

            visible: card.model.content === "access"
            anchors.bottom: parent.bottom
            text: qsTr("Allow Calendar")
            onClicked: card.model.requestAccess()
        }

        Column {
            id: rows

            visible: card.model.content === "list"
            width: parent.width
            spacing: 8

            Repeater {
                id: repeater

                model: card.model

                EventRow {
                    id: eventRow

                    width: rows.width
                    card: card.model
                }
            }
        }
    }
}
