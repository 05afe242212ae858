import QtQuick
import Tamberlyn

// The ring that shows which control has the keyboard: drawn around the item it fills, outside
// its edge, so showing it moves and resizes nothing. `shown` is the control's visualFocus,
// which holds for focus given by the keyboard and not for a click.
RoundedBox {
    id: ring

    property bool shown: false
    // The corner radius of the shape it surrounds.
    property real innerRadius: 0

    readonly property real reach: DS.focusRingGap + DS.focusRingWidth

    visible: ring.shown
    anchors.fill: parent
    anchors.margins: -ring.reach
    radius: ring.innerRadius > 0 ? ring.innerRadius + ring.reach : 0
    color: "transparent"
    border.width: DS.focusRingWidth
    border.color: DS.focusRing
}
