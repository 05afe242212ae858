pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// One dot per step: the current one wide and solid, the others small and faint.
Row {
    id: dots

    property int count: 0
    property int current: 0

    spacing: 6

    Repeater {
        model: dots.count

        RoundedBox {
            id: dot

            required property int index

            width: dot.index === dots.current ? 18 : 6
            height: 6
            radius: 3
            color: dot.index === dots.current ? DS.primary : DS.fillStrong

            Behavior on width {
                SpringAnimation { spring: 6; damping: 1.0; epsilon: 0.25 }
            }
        }
    }
}
