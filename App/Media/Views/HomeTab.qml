pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tamberlyn

// The open island's Home tab: one row 100 points high, pieces top-aligned 20 points apart:
// the now-playing card (flexible) while the feature is on, the widget pager (196 points
// beside the card, else flexible) while a widget is enabled and `widgetPager` is given, and
// the status column at the end. `home` decides which pieces show.
Item {
    id: tab

    required property HomeTabModel home
    // The Home widgets' pager view, made by the widgets; none until they exist.
    property Component widgetPager: null

    implicitWidth: 560
    implicitHeight: 100

    Binding {
        target: tab.home
        property: "pagerAvailable"
        value: tab.widgetPager !== null
    }

    RowLayout {
        id: row

        anchors.left: parent.left
        anchors.right: parent.right
        height: 100
        spacing: 20

        NowPlayingCard {
            id: card

            objectName: "homeCard"
            visible: tab.home.showsCard
            service: tab.home.nowPlaying
            Layout.fillWidth: true
            Layout.preferredHeight: 100
            Layout.alignment: Qt.AlignTop
        }

        Loader {
            id: pager

            objectName: "homePager"
            active: tab.home.showsPager
            visible: active
            sourceComponent: tab.widgetPager
            Layout.fillWidth: tab.home.pagerWidth === 0
            Layout.preferredWidth: tab.home.pagerWidth > 0 ? tab.home.pagerWidth : -1
            Layout.maximumWidth: tab.home.pagerWidth > 0 ? tab.home.pagerWidth : Number.POSITIVE_INFINITY
            Layout.preferredHeight: 100
            Layout.alignment: Qt.AlignTop
        }

        StatusColumn {
            id: status

            objectName: "homeStatus"
            devices: tab.home.status
            rowHeight: row.height
            Layout.preferredWidth: implicitWidth
            Layout.alignment: Qt.AlignTop | Qt.AlignRight
        }
    }
}
