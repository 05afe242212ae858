pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// A tool tip for an item of a Home widget, shown after the usual delay while `shown` holds.
Item {
    id: tip

    property bool shown: false
    property string text

    ToolTip.visible: tip.shown && tip.text !== ""
    ToolTip.text: tip.text
    ToolTip.delay: 600
}
