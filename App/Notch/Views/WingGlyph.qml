pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// One symbol glyph of the icon font (`glyph` is its ligature, as IslandLook.glyph gives it).
Text {
    id: glyph

    property string glyph
    property real pointSize: 12

    text: glyph.glyph
    textFormat: Text.PlainText
    font.family: IslandLook.glyphFont
    font.pixelSize: glyph.pointSize + 2
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
}
