pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// A segmented picker: one segment per choice on a shared rounded track, the current one
// raised; a press reports the segment's index through chosen(). Each segment is a button the
// keyboard reaches with Tab and presses with Space.
RoundedBox {
    id: picker

    property var choices: []
    property int current: -1
    signal chosen(int index)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: DS.segmentedHeight
    radius: DS.controlRadius - 1
    color: DS.hairline
    opacity: picker.enabled ? 1 : DS.disabledOpacity

    Row {
        id: segments

        x: 2
        y: 2
        spacing: 2

        Repeater {
            model: picker.choices

            delegate: T.AbstractButton {
                id: segment

                required property int index
                required property string modelData

                readonly property bool selected: segment.index === picker.current

                objectName: "segment-" + segment.modelData
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                implicitWidth: Math.max(64, label.implicitWidth + 24)
                implicitHeight: DS.segmentedHeight - 4
                text: segment.modelData
                Accessible.role: Accessible.RadioButton
                Accessible.checked: segment.selected
                onClicked: picker.chosen(segment.index)

                contentItem: Text {
                    id: label

                    text: segment.modelData
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: DS.callout
                    color: segment.selected || segment.hovered ? DS.primary : DS.strong
                }

                background: RoundedBox {
                    radius: DS.fieldRadius - 1
                    color: segment.selected ? DS.fillPressed
                         : segment.pressed ? DS.fillStrong
                         : segment.hovered ? DS.fillHover : "transparent"

                    DSFocusRing {
                        shown: segment.visualFocus
                        innerRadius: parent.radius
                    }
                }
            }
        }
    }
}
