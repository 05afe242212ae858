pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// A long step page in a vertical scroll view that reaches the window's edges, so its scroll
// bar sits at the edge while the page keeps 48-point margins.
ScrollView {
    id: scroller

    default property alias page: holder.data

    contentWidth: availableWidth
    contentHeight: holder.childrenRect.height + 16
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Item {
        id: holder

        x: 48
        width: scroller.availableWidth - 96
        height: childrenRect.height

        onChildrenChanged: {
            for (let i = 0; i < holder.children.length; ++i)
                holder.children[i].width = Qt.binding(() => holder.width);
        }
    }
}
