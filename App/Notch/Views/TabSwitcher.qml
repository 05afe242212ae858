pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamberlyn

// The open island's tab switcher: one symbol button per tab on a faint capsule, a brighter
// pill behind the selected tab that glides to a newly selected one, and a count badge on a
// tab's top-trailing corner while its count is above 0. The capsules are painted at the
// screen's pixel ratio (RoundedBox), so their round ends stay smooth at 125 % and 150 %.
RoundedBox {
    id: switcher

    // The tabs shown, with their symbols, tooltips and badges.
    required property IslandTabsModel tabs
    // The raw name of the selected tab.
    required property string selection
    // The selected tab's row; -1 shows no pill.
    required property int selectedIndex
    // The tab under the pointer, "" for none.
    property string hovered: ""

    // A tab was clicked.
    signal picked(string tab)

    readonly property int tabWidth: 32
    readonly property int tabHeight: 22
    readonly property int tabSpacing: 2
    readonly property int inset: 2

    implicitWidth: tabRow.implicitWidth + 2 * inset
    implicitHeight: tabHeight + 2 * inset
    radius: height / 2
    color: DS.fill

    RoundedBox {
        id: pill

        visible: switcher.selectedIndex >= 0
        x: switcher.inset + Math.max(switcher.selectedIndex, 0) * (switcher.tabWidth + switcher.tabSpacing)
        y: switcher.inset
        width: switcher.tabWidth
        height: switcher.tabHeight
        radius: height / 2
        color: DS.fillStrong

        // The pill glides on the island's resize spring.
        Behavior on x { NumberAnimation { duration: Springs.duration("resize"); easing: Springs.easing("resize") } }
    }

    Row {
        id: tabRow

        x: switcher.inset
        y: switcher.inset
        spacing: switcher.tabSpacing

        Repeater {
            id: tabButtons

            model: switcher.tabs

            delegate: Item {
                id: tabButton

                required property string name
                required property string symbol
                required property string tooltip
                required property int badge
                required property color badgeFill
                required property color badgeText

                readonly property bool selected: name === switcher.selection

                width: switcher.tabWidth
                height: switcher.tabHeight

                Symbol {
                    id: glyph

                    anchors.centerIn: parent
                    name: tabButton.symbol
                    size: 11
                    color: tabButton.selected ? DS.primary
                         : switcher.hovered === tabButton.name ? DS.secondary
                         : DS.tertiary

                    Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
                }

                RoundedBox {
                    id: badgeView

                    readonly property bool shown: tabButton.badge > 0
                    // The last count above 0, kept while the badge shrinks away.
                    property int count: 0
                    property real presence: shown ? 1 : 0

                    visible: presence > 0
                    opacity: presence
                    scale: Math.max(presence, 0.00001)
                    width: Math.max(13, badgeDigits.implicitWidth + 5)
                    height: 13
                    radius: height / 2
                    x: tabButton.width - width + 3
                    y: -3
                    color: tabButton.badgeFill

                    Binding on count {
                        when: tabButton.badge > 0
                        value: tabButton.badge
                        restoreMode: Binding.RestoreNone
                    }

                    Behavior on presence { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

                    Text {
                        id: badgeDigits

                        anchors.centerIn: parent
                        text: String(badgeView.count)
                        textFormat: Text.PlainText
                        color: tabButton.badgeText
                        // Digits of one width, so that a changing count does not jitter.
                        font.family: DS.monoFamily
                        font.pixelSize: 9
                        font.weight: Font.Bold
                    }
                }

                HoverHandler {
                    id: hover

                    onHoveredChanged: {
                        if (hovered)
                            switcher.hovered = tabButton.name;
                        else if (switcher.hovered === tabButton.name)
                            switcher.hovered = "";
                    }
                }

                TapHandler {
                    id: tap

                    onTapped: switcher.picked(tabButton.name)
                }

                // Beside the switcher, where the header is empty: below it the tag would
                // cover the tab's content.
                IslandToolTip {
                    shown: hover.hovered
                    text: tabButton.tooltip
                    x: switcher.width - switcher.inset - tabButton.x + 6
                    y: (tabButton.height - height) / 2
                }
            }
        }
    }
}
