pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A row with a switch. The switch always shows `on`: a click reports the wanted value through
// toggled(), and the switch then follows `on` again, so a change the model refused springs
// back.
SettingsRow {
    id: row

    property bool on
    property bool switchEnabled: true
    signal toggled(bool on)

    labelDimmed: !row.switchEnabled

    DSSwitch {
        id: control
        objectName: "switch"
        enabled: row.switchEnabled
        checked: row.on
        Accessible.name: row.label
        onToggled: {
            row.toggled(control.checked);
            control.checked = Qt.binding(function() { return row.on; });
        }
    }
}
