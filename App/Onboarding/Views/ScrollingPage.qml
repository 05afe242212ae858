pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// A long step page that scrolls vertically and reaches the window's edges, so its scroll bar
// sits at the edge while the page keeps 48-point margins. The page sets its width to its
// parent's.
Flickable {
    id: scroller

    default property alias pageContent: holder.data

    clip: true
    contentWidth: width
    contentHeight: holder.childrenRect.height + 16
    boundsBehavior: Flickable.StopAtBounds
    // A page that fits leaves its presses to the window, whose background drag moves it.
    interactive: contentHeight > height
    T.ScrollBar.vertical: DSScrollBar {}

    DSScrollEdges {
        flickable: scroller
    }

    Item {
        id: holder

        x: 48
        width: scroller.width - 96
        height: childrenRect.height
    }
}
