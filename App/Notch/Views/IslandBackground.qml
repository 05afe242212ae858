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
    // How far the open island's shadow reaches past its sides (and twice that below it).
    readonly property real shadowReach: 12

    // Under the software renderer a shape fills its whole path again, antialiased, whenever
    // any part of it is repainted: five outlines with the open island's shadow, every frame
    // while the rows above it scroll or change. Once the island has kept its size and look for
    // a moment, a copy of the shapes is made and, once two frames have been drawn since and it
    // has caught up, drawn instead of them. Any change shows the shapes themselves again at once and drops
    // the copy, so nothing is drawn twice while the island moves.
    readonly property bool cacheable: GraphicsInfo.api === GraphicsInfo.Software
    property bool copying: false
    property bool cached: false
    property int framesSinceCopying: 0

    function unsettle() {
        background.copying = false;
        background.cached = false;
        background.framesSinceCopying = 0;
        if (background.cacheable)
            settle.restart();
    }
    onWidthChanged: background.unsettle()
    onHeightChanged: background.unsettle()
    onTopRadiusChanged: background.unsettle()
    onBottomRadiusChanged: background.unsettle()
    onIsOpenChanged: background.unsettle()
    onGlassChanged: background.unsettle()
    onNotchFractionChanged: background.unsettle()
    onCacheableChanged: background.unsettle()
    Component.onCompleted: background.unsettle()

    Timer {
        id: settle
        interval: 150
        onTriggered: background.copying = background.cacheable
    }
    Connections {
        target: background.Window.window
        enabled: background.copying && !background.cached

        function onFrameSwapped() {
            background.framesSinceCopying += 1;
            if (background.framesSinceCopying >= 2)
                background.cached = true;
        }
    }

    Item {
        id: surface

        x: -background.shadowReach
        width: background.width + 2 * background.shadowReach
        height: background.height + 2 * background.shadowReach

        Item {
            x: background.shadowReach
            width: background.width
            height: background.height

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
    }

    ShaderEffectSource {
        visible: background.copying
        x: surface.x
        width: surface.width
        height: surface.height
        sourceItem: surface
        hideSource: background.cached
        smooth: true
        // While it catches up it is drawn all but transparent: at no opacity it would not render.
        opacity: background.cached ? 1 : 0.002
    }
}
