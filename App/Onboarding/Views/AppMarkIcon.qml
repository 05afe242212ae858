pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The application's mark: a dark rounded square with the island at its top edge.
RoundedBox {
    id: mark

    property real size: 96

    width: mark.size
    height: mark.size
    radius: mark.size * 0.225
    gradient: Gradient {
        GradientStop { position: 0; color: DS.raisedSurface }
        GradientStop { position: 1; color: "#18181a" }
    }
    border.width: 1
    border.color: DS.outline

    RoundedBox {
        anchors.horizontalCenter: parent.horizontalCenter
        y: mark.size * 0.16
        width: mark.size * 0.56
        height: mark.size * 0.2
        radius: height / 2
        color: DS.islandBlack

        RoundedBox {
            anchors.verticalCenter: parent.verticalCenter
            x: parent.height * 0.45
            width: parent.height * 0.42
            height: width
            radius: width / 2
            color: DS.orange
        }
    }
}
