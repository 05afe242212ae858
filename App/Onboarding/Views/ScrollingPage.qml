pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// A long step page in a vertical scroll view that reaches the window's edges, so its scroll
// bar sits at the edge while the page keeps 48-point margins. The page sets its width to its
// parent's.
ScrollView {
    id: scroller

    default property alias pageContent: holder.data

    contentWidth: availableWidth
    contentHeight: holder.childrenRect.height + 16
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Item {
        id: holder

        x: 48
        width: scroller.availableWidth - 96
        height: childrenRect.height
    }
}
