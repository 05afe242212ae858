pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Tamberlyn

// Fades the trailing edge of a scrolling list (its lower edge, or its right edge when
// `horizontal`) while more of it lies beyond the visible part (more than 1 point), and shows
// it unfaded at its end or when it fits; `always` fades whatever the position. The list is
// drawn through a mask, so its edge turns transparent over whatever lies behind it (the black
// island or the glass) instead of being painted over. The software renderer has no masks; it
// shows the list unfaded.
Item {
    id: fade

    required property Flickable flickable
    property bool horizontal: false
    property bool always: false
    // The part of the list's length that fades.
    property real share: 0.18

    readonly property bool moreBeyond: fade.horizontal
        ? flickable.contentX + flickable.width < flickable.contentWidth + flickable.rightMargin - 1
        : flickable.contentY + flickable.height < flickable.contentHeight - 1
    readonly property bool masks: GraphicsInfo.api !== GraphicsInfo.Software
    // 1 while the edge fades, 0 while it does not; animated between the two.
    property real strength: fade.always || fade.moreBeyond ? 1 : 0

    x: flickable.x
    y: flickable.y
    width: flickable.width
    height: flickable.height
    Behavior on strength { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    ShaderEffectSource {
        id: listImage

        anchors.fill: parent
        sourceItem: fade.masks && fade.flickable.visible ? fade.flickable : null
        hideSource: fade.masks && fade.flickable.visible
        visible: false
    }

    Rectangle {
        id: mask

        anchors.fill: parent
        visible: false
        gradient: Gradient {
            orientation: fade.horizontal ? Gradient.Horizontal : Gradient.Vertical
            GradientStop { position: 0; color: "white" }
            GradientStop { position: 1 - fade.share; color: "white" }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 1 - fade.strength) }
        }
    }

    OpacityMask {
        id: masked

        anchors.fill: parent
        visible: fade.masks && fade.flickable.visible
        source: listImage
        maskSource: mask
    }
}
