import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// A short Markdown text, such as an agent's plan, drawn block by block on the island's dark
// background, scrolling within the height it is given; its implicit height is that of its
// blocks. Blocks and their rich text come from MarkdownDocument, which escapes every
// character of the input, so no markup of the agent's text is ever interpreted; links open
// only for http, https and mailto addresses. Text can be selected and copied.
// Only the blocks in and near view are made, so a plan of thousands of blocks costs what its
// first screen costs. A block longer than a first screen shows that screen for the view's
// first frame, and the rest of it from the next frame on.
ListView {
    id: markdownView

    property string markdown
    // Whether a frame has been shown since the view was made.
    property bool framed: false

    implicitHeight: contentHeight
    spacing: 6
    clip: true
    // Blocks within a scroll box's height beyond the visible ones are made ahead, so that a
    // short text lays out whole at once and its height is exact.
    cacheBuffer: 240
    boundsBehavior: Flickable.StopAtBounds
    currentIndex: -1
    highlightFollowsCurrentItem: false
    ScrollBar.vertical: ScrollBar {
        policy: markdownView.contentHeight > markdownView.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }
    onMarkdownChanged: markdownView.framed = false

    model: MarkdownDocument {
        id: document
        markdown: markdownView.markdown
        linkColor: DS.link
    }

    // Once the first frame is on screen: a signal from before it would lay the long blocks
    // out whole in that frame.
    Connections {
        target: markdownView.Window.window
        enabled: !markdownView.framed
        function onFrameSwapped() { markdownView.framed = true }
    }

    delegate: Item {
        id: block

        required property string kind
        required property string html
        required property string htmlStart
        required property int level
        required property int indent
        required property string marker
        required property int fontSize
        required property int topInset

        // The whole block after the first frame, its first screen before.
        readonly property string shownHtml: markdownView.framed || block.htmlStart === ""
                                            ? block.html : block.htmlStart
        width: markdownView.width
        implicitHeight: loader.implicitHeight
        height: implicitHeight

        Loader {
            id: loader
            width: parent.width
            sourceComponent: {
                switch (block.kind) {
                case "heading": return heading
                case "bullet": return bullet
                case "code": return code
                case "quote": return quote
                case "rule": return rule
                default: return paragraph
                }
            }
        }

        // Text roots sit in a plain item: the loader reads its item's implicit width,
        // which for a text means laying the whole text out again on one line.
        Component {
            id: heading
            Item {
                implicitHeight: headingText.implicitHeight
                TextEdit {
                    id: headingText
                    width: block.width
                    topPadding: block.topInset
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font.family: DS.textFamily
                    font.pixelSize: block.fontSize
                    font.bold: true
                    color: DS.primary
                    selectionColor: DS.selection
                    onLinkActivated: (link) => document.openLink(link)
                }
            }
        }
        Component {
            id: bullet
            Row {
                leftPadding: block.indent * 14
                spacing: 6
                Text {
                    id: marker
                    text: block.marker
                    textFormat: Text.PlainText
                    font: DS.body
                    color: DS.muted
                }
                TextEdit {
                    width: block.width - block.indent * 14 - marker.width - 6
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font: DS.body
                    color: DS.primary
                    selectionColor: DS.selection
                    onLinkActivated: (link) => document.openLink(link)
                }
            }
        }
        Component {
            id: code
            RoundedBox {
                width: block.width
                implicitHeight: codeText.implicitHeight + 16
                radius: DS.fieldRadius
                color: DS.fill
                TextEdit {
                    id: codeText
                    x: 8
                    y: 8
                    width: parent.width - 16
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font: DS.mono
                    color: DS.strong
                    selectionColor: DS.selection
                }
            }
        }
        Component {
            id: quote
            Item {
                width: block.width
                implicitHeight: quoteText.implicitHeight
                Rectangle { width: 2; height: parent.height; color: Qt.rgba(1, 1, 1, 0.3) }
                TextEdit {
                    id: quoteText
                    width: parent.width
                    leftPadding: 8
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font: DS.body
                    color: Qt.rgba(1, 1, 1, 0.7)
                    selectionColor: DS.selection
                    onLinkActivated: (link) => document.openLink(link)
                }
            }
        }
        Component {
            id: paragraph
            Item {
                implicitHeight: paragraphText.implicitHeight
                TextEdit {
                    id: paragraphText
                    width: block.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font: DS.body
                    color: DS.primary
                    selectionColor: DS.selection
                    onLinkActivated: (link) => document.openLink(link)
                }
            }
        }
        Component {
            id: rule
            Item {
                width: block.width
                implicitHeight: 9
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: DS.fillPressed
                }
            }
        }
    }
}
