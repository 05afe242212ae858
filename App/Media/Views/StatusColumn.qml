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

                required property string name
                required property string symbol
                required property real value
                required property string label
                required property color tint

                width: 40
                height: ring.height + 4 + caption.implicitHeight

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
