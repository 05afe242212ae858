pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// A tool permission: who wants which tool, the command or change it is about, and "Deny"
// (Ctrl+N), "Terminal", "Always allow" (only where it carries the agent's suggestions) and
// "Allow" (Ctrl+Y). Only the first permission card on screen takes the shortcuts, and their
// hints show while the keys work (DecisionShortcuts).
Column {
    id: permission

    required property PermissionCardModel card

    spacing: 10

    // One text that wraps as a whole, so that a long tool name stays inside the card.
    Row {
        width: parent.width
        spacing: 6
        Symbol {
            id: headerSymbol
            name: "hand.raised.fill"
            size: 11
            color: DS.attention
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            width: parent.width - headerSymbol.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: permission.card.header(DS.primary)
            textFormat: Text.RichText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font: DS.body
            color: DS.secondary
        }
    }

    RoundedBox {
        id: detailBox
        visible: permission.card.hasDetail
        width: parent.width
        height: Math.min(detailText.implicitHeight + 16, 120)
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.45)
        border.width: 0.5
        border.color: DS.hairline

        Flickable {
            id: detailScroll
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            contentHeight: detailText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: detailScroll.contentHeight > detailScroll.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            SelectableText {
                id: detailText
                width: detailScroll.width
                text: permission.card.detail
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font: DS.mono
                color: DS.bright
                selection: permission.card.selection
            }
        }
    }

    Text {
        visible: !permission.card.hasDetail
        width: parent.width
        text: permission.card.summary
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        font: DS.mono
        color: DS.strong
    }

    Text {
        visible: text !== ""
        width: parent.width
        text: permission.card.cutNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: DS.caption
        color: DS.secondary
    }

    Item {
        width: parent.width
        height: 26
        Row {
            spacing: 6
            AgentsButton {
                kind: GlassButtonStyle.Destructive
                text: "Deny"
                hint: permission.card.takesShortcuts ? "Ctrl+N" : ""
                hintShown: permission.card.shortcutsActive
                onClicked: permission.card.deny()
            }
            AgentsButton {
                text: "Terminal"
                toolTip: "Answer in the terminal"
                onClicked: permission.card.terminal()
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 6
            AgentsButton {
                visible: permission.card.showsAlwaysAllow
                text: "Always allow"
                onClicked: permission.card.alwaysAllow()
            }
            AgentsButton {
                kind: GlassButtonStyle.Prominent
                text: "Allow"
                hint: permission.card.takesShortcuts ? "Ctrl+Y" : ""
                hintShown: permission.card.shortcutsActive
                onClicked: permission.card.allow()
            }
        }
    }
}
