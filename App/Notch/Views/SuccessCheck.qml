pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn
import QtQuick.Shapes

// An animated check mark: on coming on screen it springs from 70% to full size, draws itself
// from its left end to its right end and flashes a glow in `tint` that fades out by 1.4 s.
// The caller's frame includes a 2-point margin on every side.
Item {
    id: check

    property color tint: DS.successGreen
    property real stroke: 0
    property bool pop: false
    property real glow: 0

    readonly property real innerWidth: Math.max(0, check.width - 4)
    readonly property real innerHeight: Math.max(0, check.height - 4)

    implicitWidth: 16
    implicitHeight: 16

    Item {
        id: body

        x: 2
        y: 2
        width: check.innerWidth
        height: check.innerHeight
        scale: check.pop ? 1.0 : 0.7

        Behavior on scale {
            NumberAnimation {
                duration: Springs.duration("checkPop")
                easing: Springs.easing("checkPop")
            }
        }

        // The glow: the same stroke, wider and faint, while it flashes.
        Shape {
            anchors.fill: parent
            opacity: check.glow * 0.8
            visible: check.glow > 0
            antialiasing: true

            ShapePath {
                strokeColor: Qt.rgba(check.tint.r, check.tint.g, check.tint.b, 0.35)
                strokeWidth: 2.6 + 5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin

                PathPolyline {
                    path: IslandLook.checkPoints(check.innerWidth, check.innerHeight, check.stroke)
                }
            }
        }

        Shape {
            anchors.fill: parent
            antialiasing: true
            visible: check.stroke > 0

            ShapePath {
                strokeColor: check.tint
                strokeWidth: 2.6
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                miterLimit: 10

                PathPolyline {
                    path: IslandLook.checkPoints(check.innerWidth, check.innerHeight, check.stroke)
                }
            }
        }
    }

    Component.onCompleted: {
        check.pop = true;
        drawing.start();
        glowing.start();
    }

    SequentialAnimation {
        id: drawing

        PauseAnimation { duration: 50 }
        NumberAnimation { target: check; property: "stroke"; to: 1; duration: 320; easing.type: Easing.OutQuad }
    }

    SequentialAnimation {
        id: glowing

        PauseAnimation { duration: 300 }
        NumberAnimation { target: check; property: "glow"; to: 1; duration: 250; easing.type: Easing.OutQuad }
        PauseAnimation { duration: 50 }
        NumberAnimation { target: check; property: "glow"; to: 0; duration: 800; easing.type: Easing.InOutQuad }
    }
}
