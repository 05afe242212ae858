import QtQuick
import Tamberlyn

// A short Markdown text, such as an agent's plan, drawn block by block on the island's dark
// background. Blocks and their rich text come from MarkdownDocument, which escapes every
// character of the input, so no markup of the agent's text is ever interpreted; links open
// only for http, https and mailto addresses. Text can be selected and copied.
// Laying out a long text takes longer than a frame, so the first frame lays out only a first
// screen of it (more than the scroll box around it shows), and the frames after it the rest.
Column {
    id: markdownView

    property string markdown

    // Characters of the blocks' html laid out so far.
    property int laidOut: document.firstScreen
    // Whether a frame has begun since the view was made.
    property bool framed: false
    readonly property int length: {
        const blocks = document.blocks;
        const last = blocks.length > 0 ? blocks[blocks.length - 1] : null;
        return last ? last.offset + last.html.length : 0;
    }

    spacing: 6
    onMarkdownChanged: markdownView.laidOut = document.firstScreen

    MarkdownDocument {
        id: document
        markdown: markdownView.markdown
        linkColor: DS.link
    }

    Connections {
        target: markdownView.Window.window
        enabled: !markdownView.framed
        function onAfterAnimating() { markdownView.framed = true }
    }
    Timer {
        interval: 16
        repeat: true
        running: markdownView.framed && markdownView.laidOut < markdownView.length
        // A first screen more at a time until half a frame has gone (the blocks are made as
        // laidOut grows): a few large blocks may take a frame where many small ones take
        // little, and a busy machine then lays out less per frame instead of missing frames.
        onTriggered: {
            const start = Date.now();
            do {
                markdownView.laidOut += document.firstScreen;
            } while (markdownView.laidOut < markdownView.length && Date.now() - start < 8)
        }
    }

    Repeater {
        model: document.blocks
        delegate: Item {
            id: block
            required property var modelData
            // The whole block once laid out so far, its first screen before.
            readonly property string html: block.modelData.offset + block.modelData.html.length <= markdownView.laidOut
                                           || !block.modelData.htmlStart
                                           ? block.modelData.html : block.modelData.htmlStart
            visible: loader.active
            width: markdownView.width
            implicitHeight: loader.implicitHeight
            height: implicitHeight

            Loader {
                id: loader
                active: block.modelData.offset < markdownView.laidOut
                width: parent.width
                sourceComponent: {
                    switch (block.modelData.kind) {
                    case "heading": return heading
                    case "bullet": return bullet
                    case "code": return code
                    case "quote": return quote
                    case "rule": return rule
                    case "plain": return plain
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
                        topPadding: block.modelData.topInset
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.RichText
                        wrapMode: TextEdit.Wrap
                        text: block.html
                        font.family: DS.textFamily
                        font.pixelSize: block.modelData.fontSize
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
                    leftPadding: block.modelData.indent * 14
                    spacing: 6
                    Text {
                        id: marker
                        text: block.modelData.marker
                        textFormat: Text.PlainText
                        font: DS.body
                        color: DS.muted
                    }
                    TextEdit {
                        width: block.width - block.modelData.indent * 14 - marker.width - 6
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.RichText
                        wrapMode: TextEdit.Wrap
                        text: block.html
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
                        text: block.html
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
                        text: block.html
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
                        text: block.html
                        font: DS.body
                        color: DS.primary
                        selectionColor: DS.selection
                        onLinkActivated: (link) => document.openLink(link)
                    }
                }
            }
            // The text past the blocks laid out, as it stands: one plain text of many lines
            // lays out in a fraction of the time of as many blocks.
            Component {
                id: plain
                Item {
                    implicitHeight: plainText.implicitHeight
                    Text {
                        id: plainText
                        width: block.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: block.html
                        font: DS.body
                        color: DS.primary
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
}
