pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// A small round button of a session row's hover actions.
Item {
    id: button

    property string symbol
    property string help
    signal clicked

    width: 16
    height: 16

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: hover.hovered ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(1, 1, 1, 0.11)
        Behavior on color { ColorAnimation { duration: 100 } }
    }
    Text {
        anchors.centerIn: parent
        text: button.symbol
        font.pixelSize: 9
        font.bold: true
        color: hover.hovered ? "white" : Qt.rgba(1, 1, 1, 0.58)
    }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; onClicked: button.clicked() }
    ToolTip.visible: hover.hovered && button.help.length > 0
    ToolTip.text: button.help
    ToolTip.delay: 600
}
