pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A shell command in a small rounded chip with a copy button; the button shows a check mark
// until 1.5 s after a press (a later press does not put off the earlier one's reset). A
// command wider than `maximumWidth` wraps between its words.
RoundedBox {
    id: chip

    property string command
    property bool copied: false
    property real maximumWidth: Number.POSITIVE_INFINITY
    signal copyRequested(string command)

    // What the copy button does.
    function copy() {
        chip.copyRequested(chip.command);
        chip.copied = true;
        reset.createObject(chip);
    }

    implicitWidth: line.implicitWidth + 16
    implicitHeight: line.implicitHeight + 8
    radius: DS.fieldRadius
    color: DS.fill

    Row {
        id: line

        x: 8
        y: 4
        spacing: 8

        TextEdit {
            width: Math.min(implicitWidth, chip.maximumWidth - 16 - line.spacing - copyButton.width)
            wrapMode: TextEdit.Wrap
            text: chip.command
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font: DS.code
            color: DS.primary
            anchors.verticalCenter: parent.verticalCenter
        }

        Symbol {
            id: copyButton
            objectName: "copyButton"
            name: chip.copied ? "checkmark" : "doc.on.doc"
            size: 10
            color: DS.secondary
            anchors.verticalCenter: parent.verticalCenter

            Accessible.role: Accessible.Button
            Accessible.name: "Copy"

            MouseArea {
                id: copyArea

                anchors.fill: parent
                anchors.margins: -4
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: chip.copy()
            }

            IslandToolTip {
                objectName: "copyHelp"
                shown: copyArea.containsMouse
                text: "Copy"
            }
        }
    }

    // Each press has a reset of its own.
    Component {
        id: reset

        Timer {
            id: timer

            interval: 1500
            running: true
            onTriggered: {
                chip.copied = false;
                timer.destroy();
            }
        }
    }
}
