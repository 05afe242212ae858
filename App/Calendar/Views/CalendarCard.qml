pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The calendar page of the Home widgets, 100 points high: today's weekday and day, then the
// next three events, "No more events today", or the request for calendar access. Three rows
// of 24 points, 2 apart, fill the 76 points under the header exactly.
Item {
    id: calendarCard

    required property CalendarCardModel model
    property bool navigation: false

    implicitWidth: 196
    implicitHeight: 100
    height: 100

    Component.onCompleted: calendarCard.model.appear()

    WidgetHeader {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        title: calendarCard.model.weekday
        tint: DS.calendarRed
        detail: calendarCard.model.dayOfMonth
        navigation: calendarCard.navigation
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

            visible: calendarCard.model.content === "access" || calendarCard.model.content === "empty"
            width: parent.width
            text: calendarCard.model.content === "access" ? qsTr("See your next events here.")
                                                  : qsTr("No more events today")
            textFormat: Text.PlainText
            font: DS.caption
            color: DS.secondary
            wrapMode: Text.Wrap
        }

        GlassButton {
            id: allow

            visible: calendarCard.model.content === "access"
            anchors.bottom: parent.bottom
            text: qsTr("Allow Calendar")
            onClicked: calendarCard.model.requestAccess()
        }

        Column {
            id: rows

            visible: calendarCard.model.content === "list"
            width: parent.width
            spacing: 2

            Repeater {
                id: repeater

                model: calendarCard.model

                EventRow {
                    id: eventRow

                    width: rows.width
                    card: calendarCard.model
                }
            }
        }
    }
}
