pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// One island at the top centre of its 820 × 560 window: the black outline at the size and
// radii that the model gives for the island's state.
Item {
    id: root

    required property NotchViewModel model

    width: 820
    height: 560

    NotchOutline {
        id: island

        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.model.targetSize.width
        height: root.model.targetSize.height
        topRadius: root.model.topRadius
        bottomRadius: root.model.bottomRadius
        color: DS.islandBlack

        Behavior on width { NumberAnimation { duration: 340; easing.type: Easing.OutCubic } }
        Behavior on height { NumberAnimation { duration: 340; easing.type: Easing.OutCubic } }
        Behavior on topRadius { NumberAnimation { duration: 340; easing.type: Easing.OutCubic } }
        Behavior on bottomRadius { NumberAnimation { duration: 340; easing.type: Easing.OutCubic } }
    }
}
