pragma Singleton
import QtQuick
import Tamberlyn

// Design tokens shared by every view, the island's and the windows': type, colours, corner
// radii and spacing. Text and fills are white at fixed opacities, drawn on the island's black
// or a window's dark grey; the few hues match the island's C++ colours. Sizes are logical
// pixels. The settings window and the setup guide draw with these too.
QtObject {
    id: tokens

    readonly property color islandBlack: "#000000"

    // Families. Inter for text; JetBrains Mono where digits must keep one width and for code;
    // the symbol font through SymbolTable.
    readonly property string textFamily: "Inter"
    readonly property string monoFamily: "JetBrains Mono"
    readonly property string symbolFamily: SymbolTable.fontFamily

    // Window headings, largest first.
    readonly property font largeTitle: Qt.font({ family: textFamily, pixelSize: 28, weight: Font.Bold })
    readonly property font heading: Qt.font({ family: textFamily, pixelSize: 24, weight: Font.Bold })
    readonly property font windowTitle: Qt.font({ family: textFamily, pixelSize: 20, weight: Font.Bold })
    // Text in windows, a step larger than the island's.
    readonly property font callout: Qt.font({ family: textFamily, pixelSize: 13, weight: Font.Normal })
    readonly property font calloutMedium: Qt.font({ family: textFamily, pixelSize: 13, weight: Font.Medium })

    readonly property font title: Qt.font({ family: textFamily, pixelSize: 13, weight: Font.DemiBold })
    readonly property font body: Qt.font({ family: textFamily, pixelSize: 12, weight: Font.Normal })
    readonly property font bodyEmphasis: Qt.font({ family: textFamily, pixelSize: 12, weight: Font.DemiBold })
    readonly property font caption: Qt.font({ family: textFamily, pixelSize: 11, weight: Font.Normal })
    readonly property font captionEmphasis: Qt.font({ family: textFamily, pixelSize: 11, weight: Font.DemiBold })
    readonly property font footnote: Qt.font({ family: textFamily, pixelSize: 10, weight: Font.Medium })
    // Digits of equal width, for counters and times that change in place.
    readonly property font micro: Qt.font({ family: monoFamily, pixelSize: 10, weight: Font.Medium })
    readonly property font eyebrow: Qt.font({ family: textFamily, pixelSize: 10, weight: Font.DemiBold })
    // Commands and paths: no ligatures, so "--" stays two hyphens.
    readonly property font mono: Qt.font({ family: monoFamily, pixelSize: 11, weight: Font.Normal, preferShaping: false })
    // Commands and digits in windows.
    readonly property font code: Qt.font({ family: monoFamily, pixelSize: 12, weight: Font.Normal, preferShaping: false })

    // Text, strongest first.
    readonly property color primary: Qt.rgba(1, 1, 1, 1)
    readonly property color bright: Qt.rgba(1, 1, 1, 0.92)
    readonly property color strong: Qt.rgba(1, 1, 1, 0.85)
    readonly property color secondary: Qt.rgba(1, 1, 1, 0.58)
    readonly property color muted: Qt.rgba(1, 1, 1, 0.5)
    readonly property color tertiary: Qt.rgba(1, 1, 1, 0.36)
    readonly property color quaternary: Qt.rgba(1, 1, 1, 0.18)
    // Fills and lines, faintest first.
    readonly property color fillFaint: Qt.rgba(1, 1, 1, 0.04)
    readonly property color fill: Qt.rgba(1, 1, 1, 0.07)
    readonly property color hairline: Qt.rgba(1, 1, 1, 0.08)
    readonly property color fillHover: Qt.rgba(1, 1, 1, 0.11)
    readonly property color outline: Qt.rgba(1, 1, 1, 0.12)
    readonly property color fillSelected: Qt.rgba(1, 1, 1, 0.12)
    readonly property color fillStrong: Qt.rgba(1, 1, 1, 0.16)
    readonly property color fillPressed: Qt.rgba(1, 1, 1, 0.2)
    readonly property color selection: Qt.rgba(1, 1, 1, 0.25)

    // Hues, the island's and the windows' alike.
    readonly property color red: Qt.rgba(1.0, 0.27, 0.23, 1.0)
    readonly property color calendarRed: tokens.red
    readonly property color orange: Qt.rgba(1.0, 0.62, 0.04, 1.0)
    readonly property color green: Qt.rgba(0.19, 0.82, 0.35, 1.0)
    readonly property color successGreen: Qt.rgba(0.2, 0.84, 0.42, 1.0)
    readonly property color purple: "#bf5af2"
    readonly property color accent: "#0a84ff"
    readonly property color accentPressed: "#0058c4"
    // A session that waits for the user: its glyph, and its row's tint and edge.
    readonly property color attention: Qt.rgba(1.0, 0.58, 0.0, 1.0)
    readonly property color attentionFill: Qt.rgba(1.0, 0.58, 0.0, 0.09)
    readonly property color attentionEdge: Qt.rgba(1.0, 0.58, 0.0, 0.25)
    // The Home widgets' vivid hues, as their C++ colours.
    readonly property color widgetGreen: Qt.rgba(0.20, 0.78, 0.35, 1.0)
    readonly property color widgetRed: Qt.rgba(1.0, 0.23, 0.19, 1.0)

    // Window surfaces, darkest first, and the lighter greys of raised controls.
    readonly property color sidebarSurface: "#161618"
    readonly property color windowSurface: "#1d1d1f"
    readonly property color cardSurface: "#2a2a2d"
    readonly property color raisedSurface: "#3a3a3e"
    readonly property color highlightSurface: "#4a4a4e"

    // Corner radii that repeat: panels, cards and rows, controls, fields and chips.
    readonly property real panelRadius: 22
    readonly property real cardRadius: 16
    readonly property real controlRadius: 8
    readonly property real fieldRadius: 6

    // The inset of the content of a card or row from its edges, and of the open island's
    // content from the island's sides.
    readonly property real cardInset: 14
    readonly property real islandInset: 14

    // The dark material of the island's menus and help tags, and the colour of links in
    // agents' text: a light blue that reads on black and on the cards' tints.
    readonly property color popupMaterial: Qt.rgba(0.14, 0.14, 0.15, 0.98)
    readonly property color link: Qt.rgba(0.45, 0.68, 1.0, 1.0)

    // The windows' controls: switches, buttons, drop-downs, sliders, check boxes and segmented
    // pickers, drawn by the DS* components. Every measure is fixed, so no control changes size
    // or moves when it is hovered, pressed or focused; the focus ring lies outside the control.
    readonly property real controlHeight: 24
    readonly property real prominentControlHeight: 32
    readonly property real switchWidth: 38
    readonly property real switchHeight: 22
    readonly property real switchKnob: 18
    readonly property real sliderTrack: 4
    readonly property real sliderKnob: 16
    readonly property real checkBoxSize: 16
    readonly property real checkBoxRadius: 4
    readonly property real segmentedHeight: 26
    readonly property real menuRowHeight: 26
    readonly property real focusRingWidth: 2
    readonly property real focusRingGap: 2
    readonly property real disabledOpacity: 0.45
    readonly property font controlLabel: Qt.font({ family: textFamily, pixelSize: 12, weight: Font.Medium })
    readonly property font prominentLabel: Qt.font({ family: textFamily, pixelSize: 13, weight: Font.DemiBold })
    // A control's own fill at rest, under the pointer and pressed (or open): steps wide
    // enough to read at a glance on a window's card grey, as the island's buttons do on black.
    readonly property color controlFill: tokens.fillSelected
    readonly property color controlFillHover: Qt.rgba(1, 1, 1, 0.22)
    readonly property color controlFillPressed: Qt.rgba(1, 1, 1, 0.32)
    readonly property color accentHover: "#409cff"
    readonly property color switchOn: tokens.green
    readonly property color knob: tokens.primary
    readonly property color knobPressed: "#d8d8dc"
    readonly property color focusRing: Qt.rgba(0.04, 0.52, 1.0, 0.8)
}
