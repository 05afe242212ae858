pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// A shelf tile's context menu, built from the tile's menu model each time it opens.
//
// Its rows and its "Convert to" submenu belong to it and live no longer than it does, and they
// are only taken out while both menus are closed: a submenu or row left to the garbage
// collector was freed while the menu's hover timer, its cascade or its list still pointed at it.
IslandMenu {
    id: menu

    property ShelfTileMenu model: null
    // The model of the next opening, kept while the last one fades out.
    property ShelfTileMenu nextModel: null

    // The one "Convert to" submenu, put back into the rows at each opening that has one. Not
    // among the menu's own children, which would make it a submenu of every opening.
    readonly property IslandMenu convertMenu: IslandMenu {
        onClosed: menu.openNext()
    }
    // What the rows are made in: they belong to it, and the menu's list shows them.
    readonly property Item rowHolder: Item {}

    // Shows the menu for `model` at the pointer; the menu owns the model until the next one.
    function popupFor(model) {
        if (menu.nextModel && menu.nextModel !== model)
            menu.nextModel.destroy();
        menu.nextModel = model;
        if (menu.visible || menu.convertMenu.visible)
            menu.close();
        else
            menu.openNext();
    }

    onClosed: menu.openNext()

    // Builds the rows for the waiting model and opens, once both menus are closed.
    function openNext() {
        if (!menu.nextModel || menu.visible || menu.convertMenu.visible)
            return;
        const model = menu.nextModel;
        menu.nextModel = null;
        // The row the menu made for the submenu is the menu's own: taking the submenu deletes
        // that row and leaves the submenu to us.
        while (menu.count > 0) {
            if (menu.menuAt(0))
                menu.takeMenu(0);
            else
                menu.takeItem(0).destroy();
        }
        while (menu.convertMenu.count > 0)
            menu.convertMenu.takeItem(0).destroy();
        if (menu.model)
            menu.model.destroy();
        menu.model = model;
        const rows = model.rows;
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i];
            if (row.kind === "divider") {
                menu.addItem(separator.createObject(menu.rowHolder));
            } else if (row.kind === "submenu") {
                menu.convertMenu.title = row.title;
                const titles = model.conversions;
                for (let k = 0; k < titles.length; ++k)
                    menu.convertMenu.addItem(conversionItem.createObject(menu.rowHolder, { text: titles[k], conversion: k }));
                menu.addMenu(menu.convertMenu);
            } else {
                menu.addItem(actionItem.createObject(menu.rowHolder, { text: row.title, rowAction: row.action }));
            }
        }
        menu.popup();
    }

    Component {
        id: separator

        IslandMenuSeparator {}
    }

    Component {
        id: actionItem

        IslandMenuItem {
            property string rowAction

            onTriggered: menu.model.trigger(rowAction)
        }
    }

    Component {
        id: conversionItem

        IslandMenuItem {
            property int conversion

            onTriggered: menu.model.convert(conversion)
        }
    }
}
