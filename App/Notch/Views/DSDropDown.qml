pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Tamberlyn

// A drop-down list of text choices: a rounded field with the current choice and a double
// chevron; its list opens below it on the dark material of the island's menus, with a check
// mark at the current choice and a highlight under the pointer or the keyboard. `dotColors`
// may give a dot before each choice, in the colour at the choice's index (none where the
// colour is missing or transparent).
T.ComboBox {
    id: control

    property var dotColors: []

    function dotAt(index) {
        const colour = control.dotColors[index];
        return colour !== undefined && colour !== null && colour.a > 0 ? colour : null;
    }

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitHeight: DS.controlHeight
    implicitWidth: 160
    leftPadding: 9
    rightPadding: 26
    topPadding: 0
    bottomPadding: 0
    opacity: control.enabled ? 1 : DS.disabledOpacity

    contentItem: Row {
        spacing: 6

        RoundedBox {
            id: currentDot

            readonly property var colour: control.dotAt(control.currentIndex)

            visible: colour !== null
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: currentDot.colour !== null ? currentDot.colour : "transparent"
        }

        Text {
            width: control.availableWidth - (currentDot.visible ? currentDot.width + parent.spacing : 0)
            height: parent.height
            text: control.displayText
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font: DS.callout
            color: DS.primary
        }
    }

    indicator: Symbol {
        x: control.width - width - 6
        y: (control.height - height) / 2
        width: 16
        height: 16
        name: "chevron.up.chevron.down"
        size: 14
        color: DS.secondary
    }

    background: RoundedBox {
        radius: DS.fieldRadius
        color: control.pressed || control.popup.visible ? DS.controlFillPressed
             : control.hovered ? DS.controlFillHover : DS.controlFill

        Behavior on color {
            ColorAnimation { duration: 100 }
        }

        DSFocusRing {
            shown: control.visualFocus
            innerRadius: parent.radius
        }
    }

    delegate: T.ItemDelegate {
        id: choice

        required property int index
        required property var modelData

        readonly property var colour: control.dotAt(choice.index)

        width: ListView.view ? ListView.view.width : control.width
        implicitHeight: DS.menuRowHeight
        leftPadding: 24
        rightPadding: 10
        hoverEnabled: true
        highlighted: control.highlightedIndex === choice.index

        contentItem: Row {
            spacing: 6

            RoundedBox {
                visible: choice.colour !== null
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                radius: 5
                color: choice.colour !== null ? choice.colour : "transparent"
            }

            Text {
                width: choice.availableWidth - (choice.colour !== null ? 16 : 0)
                height: parent.height
                elide: Text.ElideRight
                text: control.textRole ? choice.modelData[control.textRole] : choice.modelData
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font: DS.callout
                color: DS.primary
            }
        }

        background: RoundedBox {
            radius: 5
            color: choice.highlighted ? DS.fillStrong : "transparent"

            Symbol {
                visible: control.currentIndex === choice.index
                x: 5
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark"
                size: 13
                color: DS.primary
            }
        }
    }

    popup: T.Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(list.contentHeight + topPadding + bottomPadding, 320)
        padding: 4

        contentItem: ListView {
            id: list

            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 0

            T.ScrollBar.vertical: DSScrollBar {}
        }

        background: RoundedBox {
            radius: DS.controlRadius
            color: DS.popupMaterial
            border.width: 1
            border.color: DS.hairline
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 90 }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 }
        }
    }
}
