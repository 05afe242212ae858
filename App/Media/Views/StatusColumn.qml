pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// The Home tab's narrow end column: one battery ring per connected audio device that reports
// a battery, with the device's symbol inside and the percentage under it, its name as the
// tooltip; 40 points wide, gauges from the top. Takes no room while it shows none.
Item {
    id: column

    required property StatusColumnModel devices
    // The height of the row the column stands in. A gauge that would start below it is left
    // out: the island ends just below the row, so nothing of it would be seen, and a ring
    // wholly outside the island's clip is drawn unclipped by the software renderer.
    property real rowHeight: Number.POSITIVE_INFINITY

    visible: column.devices.count > 0
    implicitWidth: column.visible ? 40 : 0
    implicitHeight: gauges.implicitHeight

    Column {
        id: gauges

        width: 40
        spacing: 10

        Repeater {
            id: repeater

            model: column.devices

            delegate: Item {
                id: gauge

                required property int index
                required property string name
                required property string symbol
                required property real value
                required property string label
                required property color tint

                width: 40
                height: ring.height + 4 + caption.implicitHeight
                // Every gauge has the same height, so where each starts follows from its index.
                visible: gauge.index * (gauge.height + gauges.spacing) < column.rowHeight

                RingGauge {
                    id: ring

                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 34
                    height: 34
                    value: gauge.value
                    tint: gauge.tint
                    lineWidth: 3.5

                    // The ring centres its icon on its own.
                    Symbol {
                        name: gauge.symbol
                        size: 11
                        font.weight: Font.DemiBold
                        color: DS.primary
                    }
                }

                Text {
                    id: caption

                    anchors.top: ring.bottom
                    anchors.topMargin: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: gauge.label
                    textFormat: Text.PlainText
                    font: DS.micro
                    color: DS.secondary
                }

                HoverHandler { id: hover }

                IslandToolTip {
                    shown: hover.hovered
                    text: gauge.name
                }
            }
        }
    }
}
