pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// One row of a section: the label on the left, the row's controls on the right, and a line
// above it unless it is the section's first row.
Item {
    id: row

    property string label
    property bool separator: true
    // The label greyed, as beside a control that cannot be used.
    property bool labelDimmed: !row.enabled
    default property alias trailing: controls.data
    // An icon before the label.
    property alias leading: leadingSlot.data

    width: parent ? parent.width : 0
    implicitHeight: Math.max(38, controls.implicitHeight + 12)

    Rectangle {
        visible: row.separator && row.y > 0
        x: 12
        width: row.width - 24
        height: 1
        color: DS.fill
    }

    Row {
        id: leadingSlot
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }

    Text {
        id: labelText
        x: leadingSlot.children.length > 0 ? 12 + leadingSlot.width + 8 : 12
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - controls.width - x - 18
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: DS.callout
        color: row.labelDimmed ? DS.tertiary : DS.primary
    }

    Row {
        id: controls
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
