pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// Fades the trailing edge of a scrolling list (its lower edge, or its right edge when
// `horizontal`) while more of it lies beyond the visible part (more than 1 point), and shows
// it unfaded at its end or when it fits; `always` fades whatever the position. It draws
// nothing itself: each item of the list binds its opacity to opacityAt(), so the edge turns
// transparent over whatever lies behind it (the black island or the glass) in every renderer,
// instead of being painted over.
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
    // 1 while the edge fades, 0 while it does not; animated between the two.
    property real strength: fade.always || fade.moreBeyond ? 1 : 0

    // The opacity of an item spanning `size` points from `start` along the list, in the
    // coordinates of the list's content.
    function opacityAt(start: real, size: real): real {
        const shown = fade.horizontal ? fade.flickable.width : fade.flickable.height;
        const scrolled = fade.horizontal ? fade.flickable.contentX : fade.flickable.contentY;
        return IslandLook.edgeFade(start - scrolled, size, shown, shown * fade.share, fade.strength);
    }

    Behavior on strength { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
}
