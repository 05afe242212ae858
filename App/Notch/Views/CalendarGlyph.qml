pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A tiny calendar page: a red band over a white field with the day of the month of `date`.
Item {
    id: glyph

    property date date: new Date()
    property real size: 16

    readonly property real cornerRadius: glyph.size * 0.24
    readonly property real bandHeight: glyph.size * 0.28

    implicitWidth: glyph.size
    implicitHeight: glyph.size

    RoundedBox {
        id: page

        width: glyph.size
        height: glyph.size
        radius: glyph.cornerRadius
        color: "white"
        antialiasing: true
    }

    // Only the band's top corners are rounded: a rounded rectangle cut at the band's edge.
    Item {
        id: bandClip

        width: glyph.size
        height: glyph.bandHeight
        clip: true

        RoundedBox {
            width: glyph.size
            height: glyph.bandHeight + glyph.cornerRadius * 2
            radius: glyph.cornerRadius
            color: DS.calendarRed
            antialiasing: true
        }
    }

    Text {
        id: day

        x: 0
        y: glyph.bandHeight - glyph.size * 0.02
        width: glyph.size
        height: glyph.size - glyph.bandHeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: IslandLook.dayOfMonth(glyph.date)
        textFormat: Text.PlainText
        color: Qt.rgba(0, 0, 0, 0.85)
        font.family: DS.textFamily
        font.pixelSize: glyph.size * 0.56
        font.weight: Font.DemiBold
        fontSizeMode: Text.Fit
        minimumPixelSize: Math.max(1, glyph.size * 0.28)
    }
}
