pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The working-agents grid: `cells` × `cells` squares in `color` pulsing each on its own
// rhythm, at the top left of its frame.
Item {
    id: grid

    property color color: "white"
    property int cells: 4
    readonly property alias canvas: canvas

    ActivityGridCanvas {
        id: canvas

        anchors.fill: parent
        color: grid.color
        cells: grid.cells
    }
}
