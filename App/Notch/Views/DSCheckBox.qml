pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// A check box without a label (the row names it; Accessible.name should too): a small
// rounded square, filled with the accent and a white check mark when on.
T.CheckBox {
    id: control

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    spacing: 0
    implicitWidth: DS.checkBoxSize
    implicitHeight: DS.checkBoxSize
    opacity: control.enabled ? 1 : DS.disabledOpacity

    indicator: RoundedBox {
        width: DS.checkBoxSize
        height: DS.checkBoxSize
        y: (control.height - height) / 2
        radius: DS.checkBoxRadius
        color: control.checked
               ? (control.pressed ? DS.accentPressed : control.hovered ? DS.accentHover : DS.accent)
               : (control.pressed ? DS.controlFillPressed
                  : control.hovered ? DS.controlFillHover : DS.controlFill)
        border.width: control.checked ? 0 : 1
        border.color: DS.outline

        Symbol {
            anchors.centerIn: parent
            visible: control.checked
            name: "checkmark"
            size: 13
            color: DS.primary
        }

        DSFocusRing {
            shown: control.visualFocus
            innerRadius: parent.radius
        }
    }

    contentItem: Item {}
}
