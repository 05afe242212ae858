import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tamberlyn

// A context menu in the island's dark style. Its rows are IslandMenuItem and
// IslandMenuSeparator; submenus and rows made from actions take the same row. Opened with
// popup(), it takes the keyboard (arrows, Return, Escape) for as long as it is open.
Menu {
    id: menu

    padding: 4
    margins: 4
    overlap: 4
    delegate: IslandMenuItem {}

    // Whether this menu is counted in IslandMenus; a menu destroyed while open uncounts itself.
    property bool countedOpen: false

    function countOpen(open) {
        if (open === menu.countedOpen)
            return;
        menu.countedOpen = open;
        IslandMenus.openCount += open ? 1 : -1;
    }

    onVisibleChanged: menu.countOpen(menu.visible)
    Component.onDestruction: menu.countOpen(false)

    // A closing menu stays on screen while it fades out, and the window would still hand it
    // every press over it: a secondary click on the tile or row beneath, made right after
    // Escape, was lost. While it fades it covers nothing, so that press reaches what it hits.
    readonly property Item coversNothing: Item {}

    function coverWhileShown(covers) {
        const shown = menu.background ? menu.background.parent : null;
        if (shown)
            shown.containmentMask = covers ? null : menu.coversNothing;
    }

    onAboutToShow: menu.coverWhileShown(true)
    onAboutToHide: menu.coverWhileShown(false)

    // The rows in a list that scrolls when the menu is taller than its window, with the
    // windows' thin scroll bar rather than the style's indicator.
    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: menu.currentIndex
        T.ScrollBar.vertical: DSScrollBar {}
    }

    background: RoundedBox {
        implicitWidth: 180
        radius: 8
        color: DS.popupMaterial
        border.width: 1
        border.color: DS.hairline
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 90 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 }
    }
}
