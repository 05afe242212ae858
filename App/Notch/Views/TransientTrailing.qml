import QtQuick
import Tamberlyn
import QtQuick.Shapes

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

    // A small ring for the headphones' battery level.
    Component {
        id: ring

        Shape {
            width: 14
            height: 14
            antialiasing: true

            ShapePath {
                strokeColor: DS.quaternary
                strokeWidth: 2
                fillColor: "transparent"
                PathAngleArc { centerX: 7; centerY: 7; radiusX: 6; radiusY: 6; startAngle: 0; sweepAngle: 360 }
            }
            ShapePath {
                strokeColor: "white"
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: 7; centerY: 7; radiusX: 6; radiusY: 6
                    startAngle: -90
                    sweepAngle: 360 * Math.max(0.02, Math.min(1, trailing.presenter.messageRing / 100))
                }
            }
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
