pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A shelf file's picture with the glyphs for what has none: the question mark for a file that
// is gone, a document glyph for a file with neither thumbnail nor themed icon.
ShelfThumbnail {
    id: thumbnail

    Symbol {
        id: glyph

        readonly property bool shown: thumbnail.missing
                                      || (!thumbnail.hasThumbnail && !thumbnail.hasIcon)

        visible: glyph.shown
        anchors.centerIn: parent
        rotation: thumbnail.tilt
        name: thumbnail.missing ? "questionmark.square.dashed" : "doc"
        size: thumbnail.card ? thumbnail.width - 18 : thumbnail.width * 0.7  // a card has a 2-point margin
        color: DS.secondary
    }
}
