pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Tamberlyn

// A circular gauge: a faint full track, an arc from the top filled to `value` (at least a
// short 2 % arc, at most the whole ring), and the items given as children in the middle.
// Sets no size of its own: its user gives it one.
Item {
    id: gauge

    property real value: 0
    property color tint: DS.primary
    property real lineWidth: 3
    default property alias icon: middle.data

    // What the arc shows, eased towards the value without overshoot.
    property real shownValue: Math.min(1, Math.max(0.02, value))
    Behavior on shownValue {
        NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
    }

    readonly property real radius: Math.min(width, height) / 2

    Shape {
        anchors.fill: parent

        ShapePath {
            strokeColor: DS.quaternary
            strokeWidth: gauge.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap

            PathAngleArc {
                centerX: gauge.width / 2
                centerY: gauge.height / 2
                radiusX: gauge.radius
                radiusY: gauge.radius
                startAngle: 0
                sweepAngle: 360
            }
        }

        ShapePath {
            strokeColor: gauge.tint
            strokeWidth: gauge.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: gauge.width / 2
                centerY: gauge.height / 2
                radiusX: gauge.radius
                radiusY: gauge.radius
                startAngle: -90
                sweepAngle: 360 * gauge.shownValue
            }
        }
    }

    Item {
        id: middle
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }
}
