pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The open island's agents tab: the Codex notice when Codex will not run the hooks, the
// session rows (at most listMaxHeight tall, then scrolling) or the empty state, and the usage
// meters. Tells its model each time it comes into view.
Item {
    id: agentsTab

    required property AgentsTabModel tab

    implicitWidth: 600
    implicitHeight: column.implicitHeight

    Component.onCompleted: tab.appeared()

    Column {
        id: column
        width: agentsTab.width
        spacing: 14

        CodexApprovalNotice {
            visible: agentsTab.tab.showsCodexNotice
            width: parent.width
            tab: agentsTab.tab
        }

        EmptyAgentsView {
            visible: agentsTab.tab.isEmpty
            width: parent.width
        }

        ListView {
            id: list
            visible: !agentsTab.tab.isEmpty
            width: parent.width
            height: Math.min(contentHeight, agentsTab.tab.listMaxHeight)
            spacing: 8
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: false
            cacheBuffer: 400
            model: agentsTab.tab.sessions
            delegate: SessionRow {
                width: list.width
                list: agentsTab.tab.sessions
            }
        }

        UsageMetersView {
            width: parent.width
            meters: agentsTab.tab.meters
        }
    }
}
