pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// The guide's push buttons: filled with the accent for the primary action, a soft fill for a
// row's action, or only text for Back and Skip.
Button {
    id: button

    property bool prominent: false
    property bool plain: false

    focusPolicy: Qt.NoFocus
    leftPadding: button.plain ? 6 : (button.prominent ? 18 : 11)
    rightPadding: button.leftPadding
    topPadding: button.prominent ? 8 : 4
    bottomPadding: button.topPadding

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font.family: DS.textFamily
        font.pixelSize: button.prominent ? 13 : 12
        font.weight: button.prominent ? Font.DemiBold : Font.Medium
        color: button.plain ? (button.pressed ? DS.primary : DS.secondary) : DS.primary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: button.prominent ? 8 : 6
        visible: !button.plain
        color: button.prominent ? (button.pressed ? DS.accentPressed : DS.accent)
                                : (button.pressed ? DS.fillPressed : DS.fillSelected)
    }
}
