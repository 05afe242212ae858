import QtQuick

// A symbol drawn from the icon font by its symbol name ("house.fill"). Stands in for the
// shared symbol view until that one is available.
Text {
    id: symbolView

    // The symbol's name, e.g. "house.fill".
    property string name
    // The symbol's size in points.
    property real size: 11

    readonly property var glyphs: ({
            "house.fill": "home",
            "terminal.fill": "terminal",
            "tray.full.fill": "inbox",
            "gearshape.fill": "settings",
            "arrow.down.circle": "download_for_offline",
            "arrow.down": "arrow_downward",
            "tray.and.arrow.down": "move_to_inbox",
            "music.note": "music_note"
        })

    text: glyphs[name] ?? ""
    textFormat: Text.PlainText
    font.family: "Material Icons"
    font.pixelSize: Math.round(size * 1.3)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
