pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Tamberlyn

// A small battery gauge, 20 × 20: a faint track, an arc from the top filled clockwise to the
// level (red at 20 % or less, green above) and the level in the middle. The arc fills once,
// with a spring, each time the ring comes on screen; a later level changes the label and
// colour at once but not the arc.
Item {
    id: ring

    property int level: 0
    // The filled fraction on screen.
    property real shown: 0

    implicitWidth: 20
    implicitHeight: 20

    readonly property real lineWidth: 2.2
    readonly property real radius: (Math.min(width, height) - lineWidth) / 2

    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: DS.quaternary
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: 0
                sweepAngle: 360
            }
        }

        ShapePath {
            strokeColor: ring.shown > 0 ? DeviceGlyphs.ringColor(ring.level) : "transparent"
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: -90
                sweepAngle: 360 * ring.shown
            }
        }
    }

    Text {
        objectName: "batteryRingLabel"
        anchors.centerIn: parent
        width: ring.width - 2 * ring.lineWidth
        horizontalAlignment: Text.AlignHCenter
        text: DeviceGlyphs.ringLabel(ring.level)
        textFormat: Text.PlainText
        color: "white"
        font.family: DS.textFamily
        font.pixelSize: 8
        font.bold: true
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 6
    }

    // Comes on screen: fill after a short pause; leaves it: empty again, at once.
    onVisibleChanged: {
        fill.stop();
        if (visible) {
            appear.restart();
        } else {
            appear.stop();
            ring.shown = 0;
        }
    }

    Timer {
        id: appear
        interval: 150
        running: ring.visible
        onTriggered: {
            fill.to = DeviceGlyphs.ringFraction(ring.level);
            fill.restart();
        }
    }

    SpringAnimation {
        id: fill
        target: ring
        property: "shown"
        spring: 5
        damping: 0.45
        epsilon: 0.002
    }
}
