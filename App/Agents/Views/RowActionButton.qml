pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A small round button of a session row's hover actions.
Item {
    id: button

    property string symbol
    property string help
    signal clicked

    width: 16
    height: 16

    RoundedBox {
        anchors.fill: parent
        radius: width / 2
        color: hover.hovered ? DS.fillStrong : DS.fillHover
        Behavior on color { ColorAnimation { duration: 100 } }
    }
    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        size: 9
        color: hover.hovered ? DS.primary : DS.secondary
    }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; onClicked: button.clicked() }
    IslandToolTip {
        shown: hover.hovered && button.help.length > 0
        text: button.help
    }
}
