pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// One tile of the shelf, 84 × 100: the file's picture (or up to three fanned cards for a
// stack), its title and total size. Pressing and moving more than 3 points drags its files out
// of the island; a secondary click opens its menu; the × button removes it.
Item {
    id: tile

    required property ShelfViews views
    required property string entryID
    required property string title
    required property string detail
    required property int itemCount
    required property var previewPaths
    required property string toolTip
    required property string removeHelp
    required property bool hidden

    // Not while the tile's menu is open: where the menu opens need not cover the pointer,
    // and the face would keep its hover look and its × under the menu.
    readonly property bool hovering: (face.containsMouse || removeButton.hovered)
                                     && !(tile.menu && tile.menu.visible)
    // The context menu, made at its first opening.
    property ShelfTileMenuView menu: null

    width: 84
    height: 100
    opacity: tile.hidden ? 0 : 1

    Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }

    RoundedBox {
        id: background

        anchors.fill: parent
        radius: DS.cardRadius
        color: tile.hovering ? DS.fillHover : DS.fill

        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }

    Column {
        id: content

        anchors.centerIn: parent
        spacing: 6

        Item {
            id: preview

            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 52

            ShelfThumbnailView {
                id: single

                visible: tile.itemCount === 1
                anchors.centerIn: parent
                width: 52
                height: 52
                path: tile.previewPaths.length > 0 ? tile.previewPaths[0] : ""
            }

            // A stack: its first three files as cards, the first on top.
            Repeater {
                id: cards

                model: tile.itemCount >= 2 ? Math.min(3, tile.previewPaths.length) : 0

                delegate: ShelfThumbnailView {
                    id: card

                    required property int index

                    readonly property var rotations: [0, -7, 7]
                    readonly property var offsets: [Qt.point(0, 2), Qt.point(-5, -1), Qt.point(5, -1)]

                    // A 40-point card with room for its shadow around it.
                    z: 3 - card.index
                    width: 44
                    height: 44
                    x: (52 - 44) / 2 + offsets[card.index].x
                    y: (52 - 44) / 2 + offsets[card.index].y
                    tilt: rotations[card.index]
                    card: true
                    // The stack may shrink (a Split) before the repeater drops this card.
                    path: card.index < tile.previewPaths.length ? tile.previewPaths[card.index] : ""
                }
            }
        }

        Column {
            id: texts

            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            spacing: 1

            Text {
                id: titleText

                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                color: DS.primary
                font.family: DS.textFamily
                font.pixelSize: 11
                font.weight: Font.Medium
            }

            Text {
                id: detailText

                visible: tile.detail.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tile.detail
                textFormat: Text.PlainText
                maximumLineCount: 1
                color: DS.tertiary
                font: DS.micro
            }
        }
    }

    // The whole face: drags the files out, opens the menu; a plain click does nothing.
    MouseArea {
        id: face

        property point pressedAt
        // One press starts at most one drag.
        property bool dragStarted

        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true

        IslandToolTip {
            shown: face.containsMouse && !face.pressed && tile.toolTip.length > 0
            delay: 800
            text: tile.toolTip
        }

        onPressed: mouse => {
            face.pressedAt = Qt.point(mouse.x, mouse.y);
            face.dragStarted = false;
        }
        // The menu opens once the press is over: a menu opened during the press takes the
        // release, and the face would stay pressed and let the next secondary press go by.
        onClicked: mouse => {
            if (mouse.button !== Qt.RightButton)
                return;
            if (!tile.menu)
                tile.menu = tileMenu.createObject(tile);
            tile.menu.popupFor(tile.views.menu(tile.entryID));
        }
        onPositionChanged: mouse => {
            if (!face.pressed || !(face.pressedButtons & Qt.LeftButton) || face.dragStarted)
                return;
            const dx = mouse.x - face.pressedAt.x;
            const dy = mouse.y - face.pressedAt.y;
            if (Math.sqrt(dx * dx + dy * dy) > 3) {
                face.dragStarted = true;
                tile.views.dragOut(tile.entryID, face);
            }
        }
    }

    AbstractButton {
        id: removeButton

        objectName: "shelfRemove"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 5
        width: 16
        height: 16
        hoverEnabled: true
        opacity: tile.hovering ? 1 : 0
        IslandToolTip {
            shown: removeButton.hovered
            text: tile.removeHelp
        }
        onClicked: tile.views.remove(tile.entryID)

        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

        background: RoundedBox {
            radius: DS.controlRadius
            color: Qt.rgba(0.25, 0.25, 0.25, 1)
        }
        contentItem: Symbol {
            name: "xmark"
            size: 7.5
            font.bold: true
            color: DS.primary
        }
    }

    Component {
        id: tileMenu

        ShelfTileMenuView {}
    }
}
