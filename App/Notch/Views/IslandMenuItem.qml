import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// One row of an IslandMenu: a fixed height, the island's body font, a highlight under the
// pointer or the keyboard, and an arrow when it opens a submenu.
MenuItem {
    id: item

    implicitWidth: Math.max(180, label.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 26
    padding: 0
    leftPadding: 10
    rightPadding: item.subMenu ? 24 : 10

    contentItem: Text {
        id: label

        text: item.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font: DS.body
        color: item.enabled ? DS.primary : DS.tertiary
    }

    indicator: null

    arrow: Text {
        x: item.width - width - 10
        anchors.verticalCenter: parent.verticalCenter
        visible: !!item.subMenu
        text: "\u203A"
        font: DS.title
        color: DS.secondary
    }

    background: RoundedBox {
        implicitHeight: 26
        radius: 5
        color: item.highlighted ? DS.fillStrong : "transparent"
    }
}
