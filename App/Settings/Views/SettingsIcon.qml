pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A page's or a row's icon: a white symbol at half the size on a rounded square of `tint`,
// lighter at the top.
RoundedBox {
    id: icon

    property string symbol
    property color tint: "gray"
    property real size: 19

    width: icon.size
    height: icon.size
    radius: icon.size * 0.26
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.lighter(icon.tint, 1.18) }
        GradientStop { position: 1; color: icon.tint }
    }

    Symbol {
        anchors.centerIn: parent
        name: icon.symbol
        size: icon.size * 0.5
        color: "white"
    }
}
