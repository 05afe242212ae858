pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// One symbol drawn by name ("xmark", "play.fill" …) from the symbol font. An unknown name
// draws a question mark; without the font nothing is drawn.
Text {
    id: symbol

    property string name
    property real size: 12

    text: SymbolTable.glyph(name)
    textFormat: Text.PlainText
    font.family: SymbolTable.fontFamily
    font.pixelSize: Math.round(size)
    color: DS.primary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
