pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A step's header: a large symbol, the title and the wrapped subtitle, centred.
Column {
    id: header

    property string symbol
    property color tint: DS.accent
    property string title
    property string subtitle

    spacing: 10
    bottomPadding: 22

    Item {
        width: header.width
        height: 44

        Symbol {
            anchors.centerIn: parent
            name: header.symbol
            size: 34
            color: header.tint
        }
    }

    Text {
        width: header.width
        text: header.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font: DS.heading
        color: DS.primary
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(header.width, 440)
        text: header.subtitle
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font: DS.callout
        color: DS.secondary
    }
}
