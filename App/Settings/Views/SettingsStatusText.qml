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
        color: status.ok ? SettingsStyle.okColor : SettingsStyle.warningColor
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: status.ok ? status.okText : status.notText
        textFormat: Text.PlainText
        font: SettingsStyle.body
        color: status.ok ? SettingsStyle.okColor : SettingsStyle.warningColor
    }
}
