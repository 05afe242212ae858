pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// The usage-limit meters at the foot of the agents tab: for at most two agents side by side,
// the agent's name and a row per limit (short label, level bar or text, percentage, time to
// reset), with a tooltip that spells everything out. Takes no room when there is nothing to
// show.
Column {
    id: metersView

    required property UsageMetersModel meters

    visible: meters.hasContent
    spacing: 10

    Rectangle { width: parent.width; height: 0.5; color: DS.hairline }

    Row {
        id: blocks
        x: DS.cardInset
        width: parent.width - 2 * DS.cardInset
        spacing: 20

        Repeater {
            id: blockRepeater
            model: metersView.meters
            delegate: Column {
                id: block
                required property string title
                required property string tooltip
                required property var rows
                width: (blocks.width - blocks.spacing * (blockRepeater.count - 1)) / Math.max(1, blockRepeater.count)
                spacing: 6

                Text {
                    text: block.title
                    textFormat: Text.PlainText
                    font.family: DS.textFamily
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.5
                    color: DS.tertiary
                }

                Repeater {
                    model: block.rows
                    delegate: Item {
                        id: meterRow
                        required property var modelData
                        width: block.width
                        height: 14

                        Text {
                            id: label
                            width: 32
                            anchors.verticalCenter: parent.verticalCenter
                            text: meterRow.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: DS.caption
                            color: DS.secondary
                        }
                        RoundedBox {
                            id: track
                            visible: !meterRow.modelData.hasText
                            x: 40
                            anchors.verticalCenter: parent.verticalCenter
                            width: meterRow.width - 40 - 8 - 30 - 8 - 26
                            height: 4
                            radius: 2
                            color: DS.quaternary
                            RoundedBox {
                                width: parent.width * meterRow.modelData.level
                                height: parent.height
                                radius: 2
                                color: meterRow.modelData.color
                            }
                        }
                        Text {
                            visible: !meterRow.modelData.hasText
                            x: track.x + track.width + 8
                            width: 30
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignRight
                            text: meterRow.modelData.percentText
                            font: DS.footnote
                            color: DS.strong
                        }
                        Text {
                            visible: meterRow.modelData.hasText
                            anchors.right: countdown.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: meterRow.modelData.text
                            textFormat: Text.PlainText
                            font: DS.footnote
                            color: DS.strong
                        }
                        Text {
                            id: countdown
                            anchors.right: parent.right
                            width: 26
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignRight
                            text: meterRow.modelData.countdown
                            font: DS.footnote
                            color: DS.tertiary
                        }
                    }
                }

                HoverHandler { id: blockHover }
                IslandToolTip {
                    shown: blockHover.hovered
                    text: block.tooltip
                }
            }
        }
    }
}
