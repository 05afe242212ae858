pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Tamberlyn

// The shelf tab while the shelf is empty: a drop zone that invites a drop and lights up
// while a drag hovers over the island.
Item {
    id: zone

    // A drag hovers over the island's drop target.
    property bool targeted: false

    implicitWidth: 400
    implicitHeight: content.implicitHeight + 2 * 26

    Item {
        id: frame

        anchors.fill: parent
        scale: zone.targeted ? 1.01 : 1.0

        // Close to a spring of response 0.3 s and damping 0.7.
        Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.OutBack; easing.overshoot: 1.2 } }

        RoundedBox {
            id: fill

            anchors.fill: parent
            radius: DS.cardRadius
            color: zone.targeted ? DS.fillFaint : "transparent"
            border.width: zone.targeted ? 1 : 0
            border.color: DS.tertiary
        }

        Shape {
            id: dashedBorder

            anchors.fill: parent
            visible: !zone.targeted

            ShapePath {
                id: outline

                readonly property real r: 16
                readonly property real w: dashedBorder.width - 0.5
                readonly property real h: dashedBorder.height - 0.5

                strokeColor: DS.quaternary
                strokeWidth: 1
                fillColor: "transparent"
                strokeStyle: ShapePath.DashLine
                dashPattern: [5, 4]
                startX: 0.5 + outline.r
                startY: 0.5

                PathLine { x: outline.w - outline.r; y: 0.5 }
                PathArc { x: outline.w; y: 0.5 + outline.r; radiusX: outline.r; radiusY: outline.r }
                PathLine { x: outline.w; y: outline.h - outline.r }
                PathArc { x: outline.w - outline.r; y: outline.h; radiusX: outline.r; radiusY: outline.r }
                PathLine { x: 0.5 + outline.r; y: outline.h }
                PathArc { x: 0.5; y: outline.h - outline.r; radiusX: outline.r; radiusY: outline.r }
                PathLine { x: 0.5; y: 0.5 + outline.r }
                PathArc { x: 0.5 + outline.r; y: 0.5; radiusX: outline.r; radiusY: outline.r }
            }
        }

        Column {
            id: content

            anchors.centerIn: parent
            spacing: 8

            RoundedBox {
                id: badge

                anchors.horizontalCenter: parent.horizontalCenter
                width: 38
                height: 38
                radius: 19
                color: zone.targeted ? DS.fillStrong : DS.fill

                Symbol {
                    id: symbol

                    anchors.centerIn: parent
                    name: zone.targeted ? "arrow.down" : "tray.and.arrow.down"
                    size: 15
                    color: zone.targeted ? DS.primary : DS.secondary
                }
            }

            Column {
                id: texts

                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 2

                Text {
                    id: title

                    anchors.horizontalCenter: parent.horizontalCenter
                    text: zone.targeted ? qsTr("Release to add") : qsTr("Drop files here")
                    textFormat: Text.PlainText
                    color: DS.primary
                    font: DS.title
                }

                Text {
                    id: line

                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Keep them here. Then drag them into an app or share them.")
                    textFormat: Text.PlainText
                    color: DS.secondary
                    font: DS.caption
                }
            }
        }
    }
}
