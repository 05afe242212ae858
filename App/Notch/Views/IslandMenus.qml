pragma Singleton
import QtQuick

// How many of the application's island-styled menus are open. While one is, no help tag
// shows: a tag that was waiting under the pointer would otherwise be drawn over the menu.
QtObject {
    property int openCount: 0
    readonly property bool anyOpen: openCount > 0
}
