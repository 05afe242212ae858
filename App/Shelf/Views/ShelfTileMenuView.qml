pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// A shelf tile's context menu, built from the tile's menu model each time it opens.
IslandMenu {
    id: menu

    property ShelfTileMenu model: null

    // Shows the menu for `model` at the pointer; the menu owns the model until the next one.
    function popupFor(model) {
        // The row the menu made for a submenu is the menu's own: taking the submenu drops
        // that row, and only the submenu, made here, is ours to destroy.
        while (menu.count > 0) {
            if (menu.menuAt(0))
                menu.takeMenu(0).destroy();
            else
                menu.takeItem(0).destroy();
        }
        if (menu.model)
            menu.model.destroy();
        menu.model = model;
        if (!model)
            return;
        const rows = model.rows;
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i];
            if (row.kind === "divider") {
                menu.addItem(separator.createObject(null));
            } else if (row.kind === "submenu") {
                const sub = submenu.createObject(null, { title: row.title });
                const titles = model.conversions;
                for (let k = 0; k < titles.length; ++k)
                    sub.addItem(conversionItem.createObject(null, { text: titles[k], conversion: k }));
                menu.addMenu(sub);
            } else {
                menu.addItem(actionItem.createObject(null, { text: row.title, rowAction: row.action }));
            }
        }
        menu.popup();
    }

    Component {
        id: separator

        IslandMenuSeparator {}
    }

    Component {
        id: submenu

        IslandMenu {}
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
