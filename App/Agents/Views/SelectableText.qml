import QtQuick
import Tamberlyn

// A read-only text of a card that the pointer selects and that copies: its selection joins
// the tab's (TextSelection), which Ctrl+C over the island copies, and a right-click on the
// selected text offers "Copy". A right-click elsewhere goes to what lies below (the row's
// menu). The selection stays while another item has the focus; a selection made elsewhere
// clears it.
TextEdit {
    id: edit

    // The tab's selection; null (a card without actions) copies nothing.
    property TextSelection selection: null
    // The copy menu, made at its first opening.
    property IslandMenu menu: null

    readOnly: true
    selectByMouse: true
    persistentSelection: true
    selectionColor: DS.selection

    onSelectedTextChanged: {
        if (edit.selection)
            edit.selection.note(edit, edit.selectedText);
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onPressed: (mouse) => {
            const at = edit.positionAt(mouse.x, mouse.y);
            mouse.accepted = !!edit.selection && edit.selectedText !== ""
                             && at >= edit.selectionStart && at <= edit.selectionEnd;
        }
        onClicked: {
            if (!edit.menu)
                edit.menu = copyMenu.createObject(edit);
            edit.menu.popup();
        }
    }

    Component {
        id: copyMenu

        IslandMenu {
            IslandMenuItem { text: "Copy"; onTriggered: edit.selection.copy() }
        }
    }
}
