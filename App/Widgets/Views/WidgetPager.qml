import QtQuick
import Tamberlyn

// The Home tab's widget pager: one Home widget at a time, pushed in from the side it comes
// from, with previous and next arrows over the top-trailing corner while more than one widget
// is enabled. Mostly horizontal scrolling over the pager turns pages; vertical scrolling
// reaches the page's own list.
Item {
    id: pager

    required property WidgetPagerModel model

    implicitWidth: 196
    implicitHeight: 100

    Item {
        id: stage

        anchors.fill: parent
        anchors.margins: -6
        clip: true

        Loader {
            id: page

            x: 6
            y: 6
            width: pager.width
            height: pager.height
            sourceComponent: pager.model.selection === "pullRequests" ? pullRequestsPage
                           : pager.model.selection === "reminders" ? remindersPage
                           : calendarPage

            onLoaded: slideIn.restart()

            NumberAnimation {
                id: slideIn

                target: page
                property: "x"
                from: pager.model.fromLeading ? 6 - pager.width : 6 + pager.width
                to: 6
                duration: 380
                easing.type: Easing.OutCubic
            }
        }
    }

    Component {
        id: calendarPage

        CalendarCard {
            id: calendarCard

            model: pager.model.calendar
            navigation: pager.model.hasNavigation
        }
    }

    Component {
        id: pullRequestsPage

        PullRequestsWidget {
            id: pullRequestsWidget

            model: pager.model.pullRequests
            navigation: pager.model.hasNavigation
        }
    }

    Component {
        id: remindersPage

        RemindersWidget {
            id: remindersWidget

            model: pager.model.reminders
            navigation: pager.model.hasNavigation
        }
    }

    WheelHandler {
        id: swipe

        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => {
            const precise = event.pixelDelta.x !== 0 || event.pixelDelta.y !== 0;
            const dx = precise ? event.pixelDelta.x : event.angleDelta.x / 8;
            const dy = precise ? event.pixelDelta.y : event.angleDelta.y / 8;
            event.accepted = pager.model.scroll(dx, dy, precise);
        }
    }

    Row {
        id: arrows

        visible: pager.model.hasNavigation
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.rightMargin: -4
        width: 32
        height: 16

        Repeater {
            id: arrowButtons

            model: [
                { symbol: "chevron.left", help: qsTr("Previous widget"), delta: -1 },
                { symbol: "chevron.right", help: qsTr("Next widget"), delta: 1 }
            ]

            Rectangle {
                id: arrow

                required property var modelData

                objectName: arrow.modelData.delta < 0 ? "previousWidget" : "nextWidget"
                width: 16
                height: 16
                radius: DS.controlRadius
                color: arrowHover.hovered ? DS.fill : "transparent"
                Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }

                Symbol {
                    id: arrowGlyph

                    anchors.centerIn: parent
                    name: arrow.modelData.symbol
                    size: 8.5
                    color: arrowHover.hovered ? DS.primary : DS.tertiary
                }

                HoverHandler { id: arrowHover }
                TapHandler { id: arrowTap; onTapped: pager.model.step(arrow.modelData.delta) }
                ToolTipText { id: arrowTip; shown: arrowHover.hovered; text: arrow.modelData.help }
            }
        }
    }
}
