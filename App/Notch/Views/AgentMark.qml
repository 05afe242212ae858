pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn
import QtQuick.Shapes

// An agent's mark: its simple figure in a square of `size`, orange for Claude Code and white
// for the others on the island (the window's label colour when `inWindow`). The Amp mark is
// drawn 30% larger than its square, centred on it.
Item {
    id: mark

    property string agent: "claude"
    property real size: 16
    property bool inWindow: false

    readonly property real markScale: AgentMarks.scale(mark.agent)

    implicitWidth: mark.size
    implicitHeight: mark.size
    Accessible.role: Accessible.Graphic
    Accessible.name: AgentMarks.label(mark.agent)

    // Under the software renderer a shape paints through its own painter, and one wholly
    // outside a clipping list (a row scrolled out of view) ignores the clip and is never
    // repainted over, so it stays drawn above whatever lies there. Drawn into a layer, the
    // mark is an ordinary image that the list clips.
    Item {
        id: figureBox

        readonly property real side: mark.size * mark.markScale

        x: (mark.size - figureBox.side) / 2
        y: (mark.size - figureBox.side) / 2
        width: figureBox.side
        height: figureBox.side
        layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
        layer.smooth: true

        Shape {
            id: figure

            width: 24
            height: 24
            scale: figureBox.side / 24
            transformOrigin: Item.TopLeft
            antialiasing: true

            ShapePath {
                fillColor: AgentMarks.fill(mark.agent, mark.inWindow)
                fillRule: ShapePath.OddEvenFill
                strokeWidth: -1
                strokeColor: "transparent"

                PathSvg {
                    path: AgentMarks.path(mark.agent)
                }
            }
        }
    }
}
