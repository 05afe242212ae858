pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Tamberlyn

// Fades the lower edge of a widget's scrolling list while more of it lies below the visible
// part (more than 1 point), and shows it unfaded at its end or when it fits.
Item {
    id: fade

    required property Flickable flickable
    readonly property bool moreBelow:
        flickable.contentY + flickable.height < flickable.contentHeight - 1

    property real fadeOpacity: moreBelow ? 0 : 1
    Behavior on fadeOpacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    anchors.fill: flickable

    Rectangle {
        id: mask

        anchors.fill: parent
        visible: false
        gradient: Gradient {
            GradientStop { position: 0.0; color: "black" }
            GradientStop { position: 0.82; color: "black" }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, fade.fadeOpacity) }
        }
    }

    OpacityMask {
        id: masked

        anchors.fill: parent
        source: ShaderEffectSource {
            sourceItem: fade.flickable
            hideSource: true
        }
        maskSource: mask
    }
}
