import QtQuick
import Tamberlyn

// A section's footer: a caption in the secondary colour, wrapped to the section's width.
Text {
    id: footnote

    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font: DS.caption
    color: DS.secondary
    leftPadding: 4
    rightPadding: 4
}
