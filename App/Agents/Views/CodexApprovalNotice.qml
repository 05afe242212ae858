pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The notice shown while Codex will not run the application's hooks, with the way to fix it
// and, when the Codex app is installed, a button that opens its settings.
RoundedBox {
    id: notice

    required property AgentsTabModel tab

    implicitHeight: Math.max(texts.implicitHeight, 26) + 28
    radius: DS.cardRadius
    color: DS.fill
    border.width: 0.5
    border.color: DS.hairline

    Item {
        x: DS.cardInset
        width: 20
        height: 20
        anchors.verticalCenter: parent.verticalCenter

        AgentMark {
            anchors.centerIn: parent
            agent: "codex"
            size: 16
        }
    }

    Column {
        id: texts
        x: DS.cardInset + 20 + 12
        anchors.verticalCenter: parent.verticalCenter
        width: notice.width - x - DS.cardInset - (openButton.visible ? openButton.width + 12 : 8)
        spacing: 2
        Text {
            width: parent.width
            text: notice.tab.codexNoticeTitle
            wrapMode: Text.Wrap
            font: DS.title
            color: DS.primary
        }
        Text {
            width: parent.width
            text: notice.tab.codexNoticeText
            wrapMode: Text.Wrap
            font: DS.caption
            color: DS.secondary
        }
    }

    AgentsButton {
        id: openButton
        visible: notice.tab.codexNoticeHasButton
        anchors.right: parent.right
        anchors.rightMargin: DS.cardInset
        anchors.verticalCenter: parent.verticalCenter
        text: "Open Settings"
        onClicked: notice.tab.openCodexSettings()
    }
}
