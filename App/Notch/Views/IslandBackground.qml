import QtQuick
import Tamberlyn

// The island's surface in its outline: solid black, or in the glass style a dark tint and a
// top-to-bottom gradient that stays black over the notch and thins below it. The window
// system cannot blur what lies behind the window, so the glass is a translucent fill. A
// closed island is solid black in both styles; an open glass island drops the black fill.
// An open island casts a shadow below and beside it.
Item {
    id: background

    property real topRadius: 6
    property real bottomRadius: 10
    property bool isOpen: false
    property bool glass: false
    // The share of the island's height that the notch takes.
    property real notchFraction: 1

    IslandBackdrop {
        x: -sideMargin
        width: background.width + 2 * sideMargin
        height: background.height + bottomMargin
        topRadius: background.topRadius
        bottomRadius: background.bottomRadius
        isOpen: background.isOpen
        glass: background.glass
        notchFraction: background.notchFraction
    }
}
