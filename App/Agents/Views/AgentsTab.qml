pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The open island's agents tab: the Codex notice when Codex will not run the hooks, the
// session rows (at most listMaxHeight tall, then scrolling, with soft top and bottom edges) or
// the empty state, and the usage meters. Tells its model each time it comes into view: it is
// kept while hidden, so each showing counts, not its making.
Item {
    id: agentsTab

    required property AgentsTabModel tab

    // The height the open island leaves the tab within its window, set by the island; a tab
    // that is a window's only view has no bound.
    property real room: Infinity
    // The list gives way to what always shows: the notice and the meters, and their spacing.
    readonly property real listRoom: agentsTab.room
        - (notice.visible ? notice.height + column.spacing : 0)
        - (meters.visible ? meters.height + column.spacing : 0)

    implicitWidth: 600
    implicitHeight: column.implicitHeight

    Component.onCompleted: {
        if (agentsTab.visible)
            agentsTab.tab.appeared();
    }
    onVisibleChanged: {
        if (agentsTab.visible)
            agentsTab.tab.appeared();
    }

    Column {
        id: column
        width: agentsTab.width
        spacing: 14

        CodexApprovalNotice {
            id: notice
            visible: agentsTab.tab.showsCodexNotice
            width: parent.width
            tab: agentsTab.tab
        }

        EmptyAgentsView {
            visible: agentsTab.tab.isEmpty
            width: parent.width
        }

        ListView {
            id: sessionList
            visible: !agentsTab.tab.isEmpty
            width: parent.width
            height: Math.max(0, Math.min(contentHeight, agentsTab.tab.listMaxHeight, agentsTab.listRoom))
            spacing: 8
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            cacheBuffer: 0
            // No current row: the list has no keyboard selection, and a current item would
            // bring the view's own highlight, which glides after that row at a fixed speed,
            // animating for minutes after the row moved thousands of rows away.
            currentIndex: -1
            highlightFollowsCurrentItem: false
            model: agentsTab.tab.sessions
            delegate: SessionRow {
                width: sessionList.width
                list: agentsTab.tab.sessions
            }

            // Rows scrolled past either edge fade out there instead of being cut.
            ListFade {
                objectName: "sessionListFade"
                flickable: sessionList
                leading: true
                share: sessionList.height > 0 ? Math.min(24 / sessionList.height, 0.25) : 0
            }
        }

        UsageMetersView {
            id: meters
            width: parent.width
            meters: agentsTab.tab.meters
        }
    }

    // Never shown, as the card below: the fonts of a session row that a card does not use, so
    // that a burst of requests does not wait for them to be looked up.
    Column {
        visible: false
        Text { text: "Ag 12s"; font: DS.title }
        Text { text: "Ag 12s"; font: DS.caption }
        Text { text: "Ag 12s"; font: DS.micro }
        Symbol { name: "checkmark"; size: 10; font.weight: Font.Black }
    }

    // Never shown: made with the tab, itself built in idle time, so that the first real card
    // finds its view, fonts and glyph shaping ready. Loaded by its file rather than an inline
    // component, which a tab made by an incubator cannot instantiate.
    Loader {
        id: warmUpCard

        visible: false
        width: agentsTab.width
        Component.onCompleted: warmUpCard.setSource("PermissionCard.qml", { card: agentsTab.tab.warmUpCard })
    }
}
