pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// The windows' push button: a rounded rectangle with a soft fill, or filled with the accent
// for the one primary action (`prominent`), or only its label for the quiet ones (`plain`,
// which show a faint fill under the pointer and a stronger one while pressed).
// An optional symbol stands before the label, or alone when there is no label. Hover and
// press change only colours: the size follows the label and nothing else.
T.Button {
    id: control

    property bool prominent: false
    property bool plain: false
    property string symbol

    readonly property bool symbolOnly: control.text === "" && control.symbol !== ""
    readonly property color labelColor: control.plain
        ? (control.hovered || control.pressed ? DS.primary : DS.secondary)
        : DS.primary

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitHeight: control.prominent ? DS.prominentControlHeight : DS.controlHeight
    implicitWidth: control.symbolOnly ? implicitHeight
                                      : implicitContentWidth + leftPadding + rightPadding
    leftPadding: control.symbolOnly ? 0 : control.plain ? 6 : control.prominent ? 18 : 11
    rightPadding: control.leftPadding
    topPadding: 0
    bottomPadding: 0
    opacity: control.enabled ? 1 : DS.disabledOpacity

    contentItem: Row {
        spacing: 5

        Symbol {
            visible: control.symbol !== ""
            width: control.symbolOnly ? control.availableWidth : implicitWidth
            height: parent.height
            name: control.symbol
            size: control.symbolOnly ? 16 : 13
            color: control.labelColor
        }

        Text {
            visible: control.text !== ""
            height: parent.height
            text: control.text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font: control.prominent ? DS.prominentLabel : DS.controlLabel
            color: control.labelColor
        }
    }

    background: RoundedBox {
        radius: control.prominent ? DS.controlRadius : DS.fieldRadius
        color: control.prominent
               ? (control.pressed ? DS.accentPressed : control.hovered ? DS.accentHover : DS.accent)
               : control.plain
               ? (control.pressed ? DS.fillStrong : control.hovered ? DS.fill : "transparent")
               : (control.pressed ? DS.controlFillPressed
                  : control.hovered ? DS.controlFillHover : DS.controlFill)

        Behavior on color {
            ColorAnimation { duration: 100 }
        }

        DSFocusRing {
            shown: control.visualFocus
            innerRadius: parent.radius
        }
    }
}
