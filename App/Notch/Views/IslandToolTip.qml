import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// A help tag in the island's dark style, for the control it is declared in. It opens below
// the control, so that it covers neither the control nor its neighbours in a row, after the
// usual delay while `shown` holds, and never while a menu is open. Its text is plain text
// wherever it comes from.
ToolTip {
    id: tip

    property bool shown: false

    visible: tip.shown && tip.text.length > 0 && !IslandMenus.anyOpen
    delay: 600
    x: tip.parent ? (tip.parent.width - tip.width) / 2 : 0
    y: tip.parent ? tip.parent.height + 6 : 0
    margins: 4
    padding: 0
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        width: Math.min(implicitWidth, 260)
        font: DS.caption
        color: DS.primary
    }

    background: RoundedBox {
        radius: 6
        color: DS.popupMaterial
        border.width: 1
        border.color: DS.hairline
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 }
    }
}
