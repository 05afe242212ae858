pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A grouped section of a form: an optional header, its rows on a card with a line between
// rows, and an optional footnote.
Column {
    id: section

    property string header
    property string footer
    default property alias rows: card.data

    width: parent ? parent.width : 0
    spacing: 6

    Text {
        visible: section.header.length > 0
        leftPadding: 4
        text: section.header
        textFormat: Text.PlainText
        font: DS.captionEmphasis
        color: DS.secondary
    }

    RoundedBox {
        width: section.width
        height: card.implicitHeight
        radius: DS.controlRadius
        color: DS.cardSurface
        // Shown while a row is: the column lays out the rows its owner shows, whether or not
        // the section itself is shown now. (Its visibleChildren would stay empty once the
        // card were hidden, and the card would never come back.)
        visible: card.implicitHeight > 0

        Column {
            id: card
            width: parent.width
        }
    }

    SettingsFootnote {
        width: section.width
        visible: section.footer.length > 0
        text: section.footer
    }
}
