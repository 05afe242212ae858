pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// One event of the calendar card: its calendar's colour bar, the title, the time line (a join
// countdown inside a meeting's join window) and a camera for events with a meeting link. A
// click opens the meeting or the calendar; the context menu offers both.
Item {
    id: row

    required property int index
    required property string title
    required property string timeLabel
    required property bool joinable
    required property color barColor
    required property bool hasMeeting
    required property string tooltip
    required property CalendarCardModel card

    readonly property color joinGreen: DS.widgetGreen
    // The context menu, made at its first opening.
    property IslandMenu menu: null

    // As high as the colour bar: three rows fit the card under its header.
    implicitHeight: 24
    height: 24

    RoundedBox {
        id: highlight

        x: -4
        width: parent.width + 8
        height: parent.height
        radius: DS.fieldRadius
        color: hover.hovered ? DS.fill : "transparent"
    }

    RoundedBox {
        id: bar

        x: 0
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 24
        radius: 1.5
        color: row.barColor
    }

    Column {
        id: texts

        anchors.left: bar.right
        anchors.leftMargin: 8
        anchors.right: camera.visible ? camera.left : parent.right
        anchors.rightMargin: camera.visible ? 8 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        // Lines a little tighter than the fonts' own, so that both fit the row.
        Text {
            id: titleText

            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            lineHeightMode: Text.FixedHeight
            lineHeight: 13
            font: DS.captionEmphasis
            color: DS.primary
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            id: timeText

            width: parent.width
            text: row.timeLabel
            textFormat: Text.PlainText
            lineHeightMode: Text.FixedHeight
            lineHeight: 11
            font: DS.micro
            color: row.joinable ? Qt.rgba(DS.widgetGreen.r, DS.widgetGreen.g, DS.widgetGreen.b, 0.9) : DS.tertiary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Symbol {
        id: camera

        visible: row.hasMeeting
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        name: "video.fill"
        size: 9
        color: row.joinable ? row.joinGreen : DS.tertiary
    }

    HoverHandler { id: hover }
    TapHandler {
        id: tap

        acceptedButtons: Qt.LeftButton
        onTapped: row.card.openRow(row.index)
    }
    TapHandler {
        id: menuTap

        acceptedButtons: Qt.RightButton
        onTapped: {
            if (!row.menu)
                row.menu = rowMenu.createObject(row);
            row.menu.popup();
        }
    }
    ToolTipText { id: tip; shown: hover.hovered; text: row.tooltip }

    Component {
        id: rowMenu

        IslandMenu {
            IslandMenuItem {
                text: qsTr("Open in Calendar")
                onTriggered: row.card.showInCalendar(row.index)
            }
            IslandMenuItem {
                visible: row.hasMeeting
                height: visible ? implicitHeight : 0
                text: qsTr("Join Call")
                onTriggered: row.card.joinRow(row.index)
            }
        }
    }
}
