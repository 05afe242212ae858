pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A segmented picker: one segment per choice, the current one highlighted; a click reports
// the segment's index.
Rectangle {
    id: picker

    property var choices: []
    property int current: -1
    signal chosen(int index)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 26
    radius: 7
    color: DS.hairline

    Row {
        id: segments
        x: 2
        y: 2
        spacing: 2

        Repeater {
            model: picker.choices

            delegate: Rectangle {
                id: segment

                required property int index
                required property string modelData

                objectName: "segment-" + segment.modelData
                width: Math.max(64, label.implicitWidth + 24)
                height: 22
                radius: 5
                color: segment.index === picker.current ? DS.fillPressed : "transparent"

                Text {
                    id: label
                    anchors.centerIn: parent
                    text: segment.modelData
                    textFormat: Text.PlainText
                    font: DS.callout
                    color: DS.primary
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: picker.chosen(segment.index)
                }
            }
        }
    }
}
