pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn
import QtQuick.Shapes

// The island's surface in its outline: solid black, or in the glass style a dark tint and a
// top-to-bottom gradient that stays black over the notch and thins below it. The window
// system cannot blur what lies behind the window, so the glass is a translucent fill. A
// closed island is solid black in both styles; an open glass island drops the black fill.
Item {
    id: background

    property real topRadius: 6
    property real bottomRadius: 10
    property bool isOpen: false
    property bool glass: false
    // The share of the island's height that the notch takes.
    property real notchFraction: 1

    readonly property string outline: IslandLook.outlinePath(background.width, background.height,
                                                             background.topRadius,
                                                             background.bottomRadius)
    readonly property var stops: IslandLook.glassStops(background.notchFraction)

    // The shadow of an open island: a few widening, fading copies of the outline below it.
    Repeater {
        model: background.isOpen ? 4 : 0

        Shape {
            id: shadowLayer

            required property int index

            x: -(shadowLayer.index + 1) * 3
            y: 8 - (shadowLayer.index + 1) * 2
            width: background.width + (shadowLayer.index + 1) * 6
            height: background.height + (shadowLayer.index + 1) * 6
            antialiasing: true

            ShapePath {
                fillColor: Qt.rgba(0, 0, 0, 0.5 / 4 / (shadowLayer.index + 1))
                strokeWidth: -1
                strokeColor: "transparent"
                PathSvg {
                    path: IslandLook.outlinePath(shadowLayer.width, shadowLayer.height,
                                                 background.topRadius, background.bottomRadius + 6)
                }
            }
        }
    }

    Shape {
        id: tint

        visible: background.glass
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            fillColor: Qt.rgba(0, 0, 0, IslandLook.glassTint)
            strokeWidth: -1
            strokeColor: "transparent"
            PathSvg { path: background.outline }
        }
    }

    Shape {
        id: shade

        visible: background.glass
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: 0; y2: background.height
                GradientStop { position: background.stops[0].position; color: Qt.rgba(0, 0, 0, background.stops[0].opacity) }
                GradientStop { position: background.stops[1].position; color: Qt.rgba(0, 0, 0, background.stops[1].opacity) }
                GradientStop { position: background.stops[2].position; color: Qt.rgba(0, 0, 0, background.stops[2].opacity) }
                GradientStop { position: background.stops[3].position; color: Qt.rgba(0, 0, 0, background.stops[3].opacity) }
            }
            PathSvg { path: background.outline }
        }
    }

    Shape {
        id: fill

        anchors.fill: parent
        antialiasing: true
        opacity: IslandLook.fillOpacity(background.glass, background.isOpen)

        ShapePath {
            fillColor: "black"
            strokeWidth: -1
            strokeColor: "transparent"
            PathSvg { path: background.outline }
        }
    }
}
