import QtQuick
import Tamberlyn

// The Home tab's widget pager: one Home widget at a time, pushed in from the side it comes
// from while the page it replaces slides out the other way, with previous and next arrows
// over the top-trailing corner while more than one widget is enabled. Mostly horizontal
// scrolling over the pager turns pages; vertical scrolling reaches the page's own list.
Item {
    id: pager

    required property WidgetPagerModel model

    implicitWidth: 196
    implicitHeight: 100

    // Two page slots: on a turn the shown page slides out towards one side while the new
    // one slides in from the other, both cut off 6 points outside the pager.
    property Loader front: first
    property string shownSelection: ""

    function pageFor(selection) {
        return selection === "pullRequests" ? pullRequestsPage
             : selection === "reminders" ? remindersPage
             : calendarPage;
    }

    function turn() {
        const selection = pager.model.selection;
        if (selection === pager.shownSelection) return;
        const initial = pager.shownSelection === "";
        pager.shownSelection = selection;
        if (initial) {
            pager.front.sourceComponent = pager.pageFor(selection);
            return;
        }
        const outgoing = pager.front;
        const incoming = outgoing === first ? second : first;
        const shift = pager.model.fromLeading ? pager.width : -pager.width;
        slide.stop();
        incoming.sourceComponent = pager.pageFor(selection);
        slideOut.target = outgoing;
        slideOut.from = 6;
        slideOut.to = 6 + shift;
        slideIn.target = incoming;
        slideIn.from = 6 - shift;
        slideIn.to = 6;
        pager.front = incoming;
        slide.start();
    }

    Component.onCompleted: {
        pager.model.appear();
        pager.turn();
    }

    Connections {
        target: pager.model
        function onSelectionChanged() { pager.turn(); }
    }

    Item {
        id: stage

        anchors.fill: parent
        anchors.margins: -6
        clip: true

        Loader {
            id: first

            x: 6
            y: 6
            width: pager.width
            height: pager.height
            visible: status === Loader.Ready
        }

        Loader {
            id: second

            x: 6 + pager.width
            y: 6
            width: pager.width
            height: pager.height
            visible: status === Loader.Ready
        }
    }

    ParallelAnimation {
        id: slide

        NumberAnimation {
            id: slideOut

            property: "x"
            duration: 380
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            id: slideIn

            property: "x"
            duration: 380
            easing.type: Easing.OutCubic
        }
        // The page that left is unloaded once out of sight (or when the next turn begins).
        onStopped: (pager.front === first ? second : first).sourceComponent = undefined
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
        // A wheel handler takes only vertical wheel events unless told otherwise; the pager
        // turns on sideways ones and leaves mostly vertical scrolling to the page.
        orientation: Qt.Horizontal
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

            RoundedBox {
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
