pragma Singleton
import QtQuick
import Tamberlyn

// Design tokens shared by every view: type and colours. All colours but the red, the link
// blue and the popups' material are white at fixed opacities, drawn on the island's black.
// Sizes are logical pixels. There are no spacing or corner-radius tokens: each view states
// its own.
QtObject {
    id: tokens

    readonly property color islandBlack: "#000000"

    // Families. Inter for text; JetBrains Mono where digits must keep one width and for code;
    // the symbol font through SymbolTable.
    readonly property string textFamily: "Inter"
    readonly property string monoFamily: "JetBrains Mono"
    readonly property string symbolFamily: SymbolTable.fontFamily

    readonly property font title: Qt.font({ family: textFamily, pixelSize: 13, weight: Font.DemiBold })
    readonly property font body: Qt.font({ family: textFamily, pixelSize: 12, weight: Font.Normal })
    readonly property font caption: Qt.font({ family: textFamily, pixelSize: 11, weight: Font.Normal })
    readonly property font captionEmphasis: Qt.font({ family: textFamily, pixelSize: 11, weight: Font.DemiBold })
    // Digits of equal width, for counters and times that change in place.
    readonly property font micro: Qt.font({ family: monoFamily, pixelSize: 10, weight: Font.Medium })
    readonly property font eyebrow: Qt.font({ family: textFamily, pixelSize: 10, weight: Font.DemiBold })
    // Commands and paths: no ligatures, so "--" stays two hyphens.
    readonly property font mono: Qt.font({ family: monoFamily, pixelSize: 11, weight: Font.Normal, preferShaping: false })

    readonly property color primary: Qt.rgba(1, 1, 1, 1)
    readonly property color secondary: Qt.rgba(1, 1, 1, 0.58)
    readonly property color tertiary: Qt.rgba(1, 1, 1, 0.36)
    readonly property color quaternary: Qt.rgba(1, 1, 1, 0.18)
    readonly property color fill: Qt.rgba(1, 1, 1, 0.07)
    readonly property color fillHover: Qt.rgba(1, 1, 1, 0.11)
    readonly property color fillStrong: Qt.rgba(1, 1, 1, 0.16)
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.08)
    readonly property color calendarRed: Qt.rgba(1.0, 0.27, 0.23, 1.0)

    // The dark material of the island's menus and help tags, and the colour of links in
    // agents' text: a light blue that reads on black and on the cards' tints.
    readonly property color popupMaterial: Qt.rgba(0.14, 0.14, 0.15, 0.98)
    readonly property color link: Qt.rgba(0.45, 0.68, 1.0, 1.0)
}
