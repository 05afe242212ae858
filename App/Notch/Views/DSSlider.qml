pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// A horizontal slider: a thin rounded track, the accent up to the value and a round white
// knob; the knob greys while dragged. The knob stays inside the slider's width.
T.Slider {
    id: control

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: 160
    implicitHeight: DS.sliderKnob + 4
    padding: 0
    opacity: control.enabled ? 1 : DS.disabledOpacity

    background: RoundedBox {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        height: DS.sliderTrack
        radius: height / 2
        color: DS.fillStrong

        RoundedBox {
            width: control.visualPosition * (parent.width - DS.sliderKnob) + DS.sliderKnob / 2
            height: parent.height
            radius: parent.radius
            color: DS.accent
        }
    }

    handle: RoundedBox {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        width: DS.sliderKnob
        height: DS.sliderKnob
        radius: width / 2
        color: control.pressed ? DS.knobPressed : DS.knob
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.25)

        DSFocusRing {
            shown: control.visualFocus
            innerRadius: parent.radius
        }
    }
}
