pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// An on/off switch: a capsule, green when on, with a round white knob that slides to the
// end that is on. The switch is its capsule: no label (the row beside it names it, and
// Accessible.name should too), no padding, so a press anywhere on what it draws toggles it.
T.Switch {
    id: control

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    spacing: 0
    implicitWidth: DS.switchWidth
    implicitHeight: DS.switchHeight
    opacity: control.enabled ? 1 : DS.disabledOpacity

    indicator: RoundedBox {
        id: track

        width: DS.switchWidth
        height: DS.switchHeight
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? DS.switchOn
             : control.hovered || control.pressed ? DS.controlFillHover : DS.controlFill

        Behavior on color {
            ColorAnimation { duration: 120 }
        }

        RoundedBox {
            readonly property real inset: (DS.switchHeight - DS.switchKnob) / 2

            x: control.checked ? track.width - width - inset : inset
            y: inset
            width: DS.switchKnob
            height: DS.switchKnob
            radius: width / 2
            color: control.pressed ? DS.knobPressed : DS.knob

            Behavior on x {
                NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
            }
        }

        DSFocusRing {
            shown: control.visualFocus
            innerRadius: track.radius
        }
    }

    contentItem: Item {}
}
