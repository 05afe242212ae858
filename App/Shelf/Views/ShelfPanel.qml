pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// The shelf tab: the drop zone while the shelf is empty; otherwise Share and Clear above a row
// of tiles, 136 high, that scrolls sideways and fades out along its last tenth, to transparent
// at its right edge. While a drag hovers over the island the row is outlined.
Item {
    id: panel

    property ShelfViews views: null
    readonly property bool isEmpty: !panel.views || panel.views.empty
    // A drag hovers over the island's drop target.
    property bool targeted: false

    implicitWidth: 600
    implicitHeight: panel.isEmpty ? emptyZone.implicitHeight : 136

    ShelfEmptyView {
        id: emptyZone

        visible: panel.isEmpty
        width: parent.width
        targeted: panel.targeted
    }

    Item {
        id: filled

        visible: !panel.isEmpty
        anchors.fill: parent

        Row {
            id: header

            height: 26
            spacing: 6

            GlassButton {
                id: shareButton

                objectName: "shelfShare"
                visible: !!panel.views && panel.views.canShare
                symbol: "square.and.arrow.up"
                IslandToolTip {
                    shown: shareButton.hovered
                    text: qsTr("Share")
                }
                onClicked: panel.views.share()
            }

            GlassButton {
                id: clearButton

                objectName: "shelfClear"
                text: qsTr("Clear")
                onClicked: panel.views.clear()
            }
        }

        // The outline while a drag hovers, 6 outside the row.
        RoundedBox {
            id: highlight

            x: row.x - 6
            y: row.y - 6
            width: row.width + 12
            height: row.height + 12
            radius: DS.panelRadius
            color: panel.targeted ? DS.fillFaint : "transparent"
            border.width: 1
            border.color: panel.targeted ? DS.fillPressed : "transparent"

            Behavior on color { ColorAnimation { duration: 200 } }
            Behavior on border.color { ColorAnimation { duration: 200 } }
        }

        ListView {
            id: row

            objectName: "shelfTiles"
            y: header.height + 10
            width: parent.width
            height: 100
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            rightMargin: 24
            model: panel.views ? panel.views.entries : null

            delegate: ShelfTile {
                views: panel.views
            }

            // A plain mouse wheel turns only vertically, Shift held or not: over this row,
            // which scrolls only sideways, it scrolls the row, a notch a tile, as lists do on
            // Linux. Sideways scrolling (a touchpad's, a tilting wheel's) is the row's own.
            WheelHandler {
                id: verticalWheel

                orientation: Qt.Vertical
                onWheel: event => {
                    const sideways = event.angleDelta.x !== 0 || event.pixelDelta.x !== 0;
                    if (sideways || event.angleDelta.y === 0) {
                        event.accepted = false;
                        return;
                    }
                    const precise = event.pixelDelta.y !== 0;
                    const pitch = row.count > 0 ? (row.contentWidth + row.spacing) / row.count : 0;
                    const step = precise ? event.pixelDelta.y : event.angleDelta.y / 120 * pitch;
                    const first = row.originX - row.leftMargin;
                    const last = Math.max(first, row.originX + row.contentWidth + row.rightMargin - row.width);
                    row.cancelFlick();
                    row.contentX = Math.max(first, Math.min(last, row.contentX - step));
                }
            }

            add: Transition {
                NumberAnimation { properties: "scale"; from: 0.85; to: 1; duration: 200; easing.type: Easing.OutCubic }
                NumberAnimation { properties: "opacity"; from: 0; to: 1; duration: 200 }
            }
            remove: Transition {
                NumberAnimation { properties: "scale"; to: 0.85; duration: 180 }
                NumberAnimation { properties: "opacity"; to: 0; duration: 180 }
            }
            displaced: Transition {
                NumberAnimation { properties: "x"; duration: 200; easing.type: Easing.OutCubic }
            }
        }

        // The last tenth of the row fades out.
        ListFade {
            id: fade

            flickable: row
            horizontal: true
            always: true
            share: 0.1
        }
    }
}
