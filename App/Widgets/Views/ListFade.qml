pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// Fades the trailing edge of a scrolling list (its lower edge, or its right edge when
// `horizontal`) while more of it lies beyond the visible part (more than 1 point), and shows
// it unfaded at its end or when it fits; `always` fades whatever the position. With `leading`,
// its leading edge (top, or left) fades the same way once the list has scrolled past its start
// (more than 1 point). The list is
// drawn through an EdgeFadeEffect while it fades: its edge turns transparent along a gradient
// over whatever lies behind it (the black island or the glass) in every renderer, instead of
// being painted over.
Item {
    id: fade

    required property Flickable flickable
    property bool horizontal: false
    property bool always: false
    property bool leading: false
    // The part of the list's length that fades.
    property real share: 0.18

    readonly property bool moreBeyond: fade.horizontal
        ? flickable.contentX + flickable.width < flickable.contentWidth + flickable.rightMargin - 1
        : flickable.contentY + flickable.height < flickable.contentHeight - 1
    // 1 while the edge fades, 0 while it does not; animated between the two.
    property real strength: fade.always || fade.moreBeyond ? 1 : 0

    Behavior on strength { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    readonly property bool scrolledPastStart: fade.horizontal
        ? flickable.contentX > flickable.originX - flickable.leftMargin + 1
        : flickable.contentY > flickable.originY - flickable.topMargin + 1
    property real leadingStrength: fade.leading && fade.scrolledPastStart ? 1 : 0

    Behavior on leadingStrength { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    // Something of the list reaches into the fading part.
    readonly property bool reachesFade: fade.horizontal
        ? flickable.contentWidth - flickable.contentX > flickable.width * (1 - fade.share)
        : flickable.contentHeight - flickable.contentY > flickable.height * (1 - fade.share)

    // The list is layered only while some of it fades.
    Binding {
        target: fade.flickable.layer
        property: "enabled"
        value: (fade.strength > 0 && fade.reachesFade) || fade.leadingStrength > 0
    }
    Binding {
        target: fade.flickable.layer
        property: "effect"
        value: effect
    }
    Binding {
        target: fade.flickable.layer
        property: "textureMirroring"
        value: ShaderEffectSource.NoMirroring
    }

    Component {
        id: effect

        EdgeFadeEffect {
            horizontal: fade.horizontal
            fadeLength: (fade.horizontal ? fade.flickable.width : fade.flickable.height) * fade.share
            strength: fade.strength
            leadingFadeLength: (fade.horizontal ? fade.flickable.width : fade.flickable.height) * fade.share
            leadingStrength: fade.leadingStrength
        }
    }
}
