pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A status: `okText` with a green check when `ok`, else `notText` with an orange mark.
Row {
    id: status

    property bool ok: true
    property string okText
    property string notText

    spacing: 5

    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        name: status.ok ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
        size: 13
        color: status.ok ? DS.green : DS.orange
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: status.ok ? status.okText : status.notText
        textFormat: Text.PlainText
        font: DS.callout
        color: status.ok ? DS.green : DS.orange
    }
}
