import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// A short Markdown text, such as an agent's plan, drawn block by block on the island's dark
// background, scrolling within the height it is given; its implicit height is that of its
// blocks. Blocks and their rich text come from MarkdownDocument, which escapes every
// character of the input, so no markup of the agent's text is ever interpreted; links open
// only for http, https and mailto addresses. Text can be selected and copied (SelectableText).
// Only the blocks in and near view are made, so a plan of thousands of blocks costs what its
// first screen costs. A block longer than a first screen shows that screen for the view's
// first frame, and the rest of it from the next frame on.
// The view is made anew whenever its card is (a card is made only near the list's view), so
// whoever keeps the text keeps the reading place too: placeBlock and placeOffset are where a
// new view starts, placeMoved tells each scroll once the view has come back to it.
ListView {
    id: markdownView

    property string markdown
    // The selection that the texts join; null copies nothing.
    property TextSelection selection: null
    // The block at the top of the view, and how far into it the view is scrolled.
    property int placeBlock: 0
    property real placeOffset: 0
    signal placeMoved(int block, real offset)
    // Whether a frame has been shown since the view was made.
    property bool framed: false
    // Whether the view is back at its reading place: until then it scrolls by itself.
    property bool placed: false

    // Scrolls to the reading place kept when the view was made; a first screen of long blocks
    // lays out again at the first frame, which moves the blocks below it, so it is scrolled to
    // again then.
    function goToPlace(block: int, offset: real) {
        if ((block === 0 && offset <= 0) || block < 0 || block >= markdownView.count)
            return;
        markdownView.positionViewAtIndex(block, ListView.Beginning);
        const end = markdownView.originY + markdownView.contentHeight - markdownView.height;
        markdownView.contentY = Math.max(markdownView.originY,
                                         Math.min(markdownView.contentY + offset, end));
    }
    Component.onCompleted: markdownView.goToPlace(markdownView.placeBlock, markdownView.placeOffset)
    onFramedChanged: {
        if (!markdownView.framed || markdownView.placed)
            return;
        markdownView.goToPlace(markdownView.placeBlock, markdownView.placeOffset);
        markdownView.placed = true;
    }
    // A user who scrolls before the first frame has chosen where to read.
    onMovementStarted: markdownView.placed = true
    onContentYChanged: {
        if (!markdownView.placed)
            return;
        let top = markdownView.indexAt(0, markdownView.contentY);
        if (top < 0)
            top = markdownView.indexAt(0, markdownView.contentY + markdownView.spacing);
        const item = top < 0 ? null : markdownView.itemAtIndex(top);
        if (item)
            markdownView.placeMoved(top, markdownView.contentY - item.y);
    }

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
                SelectableText {
                    id: headingText
                    width: block.width
                    topPadding: block.topInset
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font.family: DS.textFamily
                    font.pixelSize: block.fontSize
                    font.bold: true
                    color: DS.primary
                    selection: markdownView.selection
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
                SelectableText {
                    width: block.width - block.indent * 14 - marker.width - 6
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font: DS.body
                    color: DS.primary
                    selection: markdownView.selection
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
                SelectableText {
                    id: codeText
                    x: 8
                    y: 8
                    width: parent.width - 16
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font: DS.mono
                    color: DS.strong
                    selection: markdownView.selection
                }
            }
        }
        Component {
            id: quote
            Item {
                width: block.width
                implicitHeight: quoteText.implicitHeight
                Rectangle { width: 2; height: parent.height; color: Qt.rgba(1, 1, 1, 0.3) }
                SelectableText {
                    id: quoteText
                    width: parent.width
                    leftPadding: 8
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font: DS.body
                    color: Qt.rgba(1, 1, 1, 0.7)
                    selection: markdownView.selection
                    onLinkActivated: (link) => document.openLink(link)
                }
            }
        }
        Component {
            id: paragraph
            Item {
                implicitHeight: paragraphText.implicitHeight
                SelectableText {
                    id: paragraphText
                    width: block.width
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: block.shownHtml
                    font: DS.body
                    color: DS.primary
                    selection: markdownView.selection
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
