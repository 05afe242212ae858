pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// One agent session in the agents tab: the agent's mark with its badge, the project, the
// time column (hover: Hide and Jump to session), the subtitle, the activity line, one
// decision card per pending decision and, when the agent waits without one, the line that
// names where to answer. A click on the card jumps to the session and closes the island;
// the context menu jumps without closing, or hides the session. Every text comes from the
// session list (C++); agents' texts are shown as plain text.
RoundedBox {
    id: row

    required property int index
    required property SessionListModel list
    required property string sessionID
    required property string agent
    required property string agentTitle
    required property color agentColor
    required property string projectName
    required property string subtitle
    required property int subtitleLines
    required property string activityLine
    required property bool hasActivityLine
    required property string badge
    required property string timeText
    required property int subagents
    required property bool needsUser
    required property bool canHide
    required property bool answersElsewhere
    required property string answerElsewhereText
    required property DecisionListModel decisions

    readonly property bool hovering: hover.hovered
    // The list that shows the row, and the top of what it shows in the row's coordinates.
    readonly property ListView view: row.ListView.view
    readonly property real shownTop: row.view ? row.view.contentY - row.y : 0
    // The list reuses rows for other sessions: while a row waits in the pool and takes its
    // new session's values, nothing animates from the old session's look.
    property bool animates: true
    // The context menu, made at its first opening.
    property IslandMenu menu: null

    // The session whose time this row shows, told to the list, which refreshes the times of
    // shown rows only; empty while the row waits in the pool.
    property string timedSession: ""

    function showTime(sessionID: string) {
        if (sessionID === row.timedSession)
            return;
        if (row.list) {
            if (row.timedSession !== "")
                row.list.showTime(row.timedSession, false);
            if (sessionID !== "")
                row.list.showTime(sessionID, true);
        }
        row.timedSession = sessionID;
    }

    Component.onCompleted: row.showTime(row.sessionID)
    Component.onDestruction: row.showTime("")
    ListView.onPooled: {
        row.animates = false;
        row.showTime("");
        if (row.menu)
            row.menu.close();
    }
    ListView.onReused: {
        row.animates = true;
        row.showTime(row.sessionID);
    }

    implicitHeight: content.implicitHeight + 28
    radius: DS.cardRadius
    color: needsUser ? DS.attentionFill
         : hovering ? DS.fillHover : DS.fill
    border.width: 0.5
    border.color: needsUser ? DS.attentionEdge : DS.hairline
    Behavior on color { enabled: row.animates; ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }

    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                if (!row.menu)
                    row.menu = rowMenu.createObject(row);
                row.menu.popup();
            } else {
                row.list.jump(row.index, true);
            }
        }
    }
    Component {
        id: rowMenu

        IslandMenu {
            IslandMenuItem { text: "Jump to Session"; onTriggered: row.list.jump(row.index, false) }
            IslandMenuSeparator {}
            IslandMenuItem { text: "Hide"; onTriggered: row.list.hide(row.index) }
        }
    }

    Column {
        id: content
        x: DS.cardInset
        y: DS.cardInset
        width: row.width - 2 * DS.cardInset
        spacing: 0

        Row {
            id: header
            width: parent.width
            spacing: 12

            AgentMarkBadge {
                agent: row.agent
                badge: row.badge
                animates: row.animates
            }

            Column {
                id: texts
                width: header.width - 32
                spacing: 4

                Item {
                    width: parent.width
                    height: Math.max(title.implicitHeight, 16)

                    Row {
                        spacing: 8
                        width: parent.width - 52
                        Text {
                            id: title
                            text: row.projectName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, parent.width - (subagentLabel.visible ? subagentLabel.width + 8 : 0))
                            font: DS.title
                            color: DS.primary
                        }
                        Row {
                            id: subagentLabel
                            visible: row.subagents > 0
                            spacing: 3
                            anchors.verticalCenter: title.verticalCenter
                            Symbol { name: "person.2.fill"; size: 10; color: DS.tertiary }
                            Text {
                                text: row.subagents
                                font: DS.micro
                                color: DS.tertiary
                            }
                        }
                    }

                    Text {
                        id: time
                        anchors.right: parent.right
                        y: title.y + title.baselineOffset - baselineOffset
                        width: 44
                        horizontalAlignment: Text.AlignRight
                        text: row.timeText
                        font: DS.micro
                        color: DS.tertiary
                        opacity: row.hovering ? 0 : 1
                        Behavior on opacity { enabled: row.animates; NumberAnimation { duration: 120 } }
                    }

                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: time.verticalCenter
                        spacing: 5
                        opacity: row.hovering ? 1 : 0
                        enabled: row.hovering
                        Behavior on opacity { enabled: row.animates; NumberAnimation { duration: 120 } }
                        RowActionButton {
                            visible: row.canHide
                            symbol: "xmark"
                            help: "Hide"
                            onClicked: row.list.hide(row.index)
                        }
                        RowActionButton {
                            symbol: "arrow.up.right"
                            help: "Jump to session"
                            onClicked: row.list.jump(row.index, true)
                        }
                    }
                }

                Text {
                    width: parent.width
                    rightPadding: 52
                    text: row.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: row.subtitleLines
                    elide: Text.ElideRight
                    font: DS.body
                    color: DS.secondary
                }

                Text {
                    visible: row.hasActivityLine
                    width: parent.width
                    rightPadding: 52
                    text: row.activityLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: DS.caption
                    color: DS.tertiary
                }
            }
        }

        Repeater {
            model: row.decisions
            delegate: Column {
                id: decisionItem
                required property DecisionCardModel card
                // The card is made only while it is in the list's view or within a view's
                // height of it, and let go once it is further: a session with hundreds of
                // waiting plans keeps the few cards one can see, not a card with its laid out
                // text and its pictures for each. A place is judged once the column has put it
                // below the row's header: until then it stands at the top, where every new
                // place of a burst would be in view.
                readonly property real placeTop: content.y + decisionItem.y
                readonly property bool inReach: decisionItem.y > 0 && (!row.view
                    || (decisionItem.placeTop + decisionItem.height > row.shownTop - row.view.height
                        && decisionItem.placeTop < row.shownTop + 2 * row.view.height))
                width: content.width
                Item { width: 1; height: 12 }
                Rectangle { width: parent.width; height: 0.5; color: DS.hairline }
                Item { width: 1; height: 12 }
                DecisionCard {
                    width: parent.width
                    card: decisionItem.card
                    accent: row.agentColor
                    made: decisionItem.inReach
                }
            }
        }

        Item {
            visible: row.answersElsewhere
            width: parent.width
            height: visible ? 36 : 0
            Text {
                x: 32
                y: 10 + (26 - height) / 2
                text: row.answerElsewhereText
                textFormat: Text.PlainText
                font: DS.caption
                color: DS.secondary
            }
            AgentsButton {
                anchors.right: parent.right
                y: 10
                kind: GlassButtonStyle.Prominent
                text: "Open"
                onClicked: row.list.jump(row.index, true)
            }
        }
    }
}
