import QtQuick
import Tamberlyn

// The right wing of a short-lived message: a level bar (78 × 5), a short value text, a check
// mark, a battery ring or the animated success check, as the presenter describes it.
Item {
    id: trailing

    required property ClosedIslandPresenter presenter

    implicitWidth: loader.implicitWidth
    implicitHeight: 16

    Loader {
        id: loader

        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        sourceComponent: {
            switch (trailing.presenter.messageTrailing) {
            case "levelBar": return levelBar;
            case "checkmark": return checkmark;
            case "ring": return ring;
            case "success": return success;
            default: return value;
            }
        }
    }

    Component {
        id: levelBar

        LevelBar {
            width: 78
            height: 5
            level: trailing.presenter.messageLevel
            tint: trailing.presenter.messageTint
        }
    }

    Component {
        id: value

        Text {
            width: Math.min(implicitWidth, trailing.width)
            height: 16
            text: trailing.presenter.messageText
            textFormat: Text.PlainText
            color: trailing.presenter.messageTint
            font: DS.bodyEmphasis
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignRight
            maximumLineCount: 1
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
        }
    }

    Component {
        id: checkmark

        Symbol {
            name: "checkmark"
            color: trailing.presenter.messageTint
            size: 13
            font.bold: true
        }
    }

    // The headphones' battery: a ring red or green by level, with the level inside.
    Component {
        id: ring

        BatteryRing {
            width: 20
            height: 20
            level: trailing.presenter.messageRing
        }
    }

    Component {
        id: success

        SuccessCheck {
            width: 16
            height: 16
            tint: trailing.presenter.messageTint
        }
    }
}
