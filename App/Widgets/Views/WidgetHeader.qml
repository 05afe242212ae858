pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The title row of a Home widget: the title in the widget's tint, an optional detail, an
// optional round action button, and, inside a pager of two or more widgets, a clear 32 x 16
// area at the trailing end over which the pager draws its arrows.
Item {
    id: header

    property string title
    property color tint: DS.primary
    property string detail
    // An optional action: its symbol and tool tip; a click emits actionTriggered.
    property string actionSymbol
    property string actionHelp
    // Set by the pager while more than one widget is enabled.
    property bool navigation: false

    signal actionTriggered()

    implicitHeight: 16
    implicitWidth: 200

    Row {
        id: texts

        anchors.left: parent.left
        anchors.right: cluster.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        clip: true

        Text {
            id: titleText

            text: header.title
            textFormat: Text.PlainText
            font.family: DS.eyebrow.family
            font.pixelSize: DS.eyebrow.pixelSize
            font.weight: DS.eyebrow.weight
            font.letterSpacing: 0.4
            color: header.tint
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            id: detailText

            visible: header.detail !== ""
            text: header.detail
            textFormat: Text.PlainText
            font: DS.eyebrow
            color: DS.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Row {
        id: cluster

        anchors.right: parent.right
        anchors.rightMargin: -4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Item {
            id: actionBox

            visible: header.actionSymbol !== ""
            width: 20
            height: 16

            RoundedBox {
                id: actionCircle

                width: 16
                height: 16
                radius: DS.controlRadius
                color: actionHover.hovered ? DS.fillHover : DS.fill
                Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }

                Symbol {
                    id: actionGlyph

                    anchors.centerIn: parent
                    name: header.actionSymbol
                    size: 9
                    color: actionHover.hovered ? DS.primary : header.tint
                }

                HoverHandler { id: actionHover }
                TapHandler { id: actionTap; onTapped: header.actionTriggered() }
                ToolTipText { id: actionTip; shown: actionHover.hovered; text: header.actionHelp }
            }
        }

        Item {
            id: arrowRoom

            visible: header.navigation
            width: 32
            height: 16
        }
    }
}
