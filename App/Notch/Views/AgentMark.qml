pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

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

    // Painted into an image at the screen's pixel ratio: sharp at any scale, and clipped by a
    // list like any image under every renderer.
    AgentMarkFigure {
        readonly property real side: mark.size * mark.markScale

        x: (mark.size - side) / 2
        y: (mark.size - side) / 2
        width: side
        height: side
        agent: mark.agent
        color: AgentMarks.fill(mark.agent, mark.inWindow)
    }
}
