import QtQuick
import Tamberlyn

// The open island, 640 points wide: a header with the tab switcher and the icon buttons, and
// below it the content of the island's tab. The island's root view builds it once and keeps
// it while the island is closed; it reveals itself at every showing: the header drops into
// place first, the content just after it. The agents tab's content, once made, stays too, so
// that a request that opens the island on it finds its rows built.
Item {
    id: openIsland

    // The header's values and actions for this island.
    required property OpenIslandPresenter presenter
    // The agents tab's content, given by the island's root view.
    property Component agentsContent: null
    // The Home tab's content, given by the island's root view; the empty state without one.
    property Component homeContent: null
    // A drag hovers over the island's drop target.
    property bool dropTargeted: false
    // The shelf tab's content; the bare empty drop zone without it.
    property ShelfViews shelfViews: null
    // The island is open and this view on screen; false while it is kept hidden.
    property bool shown: true
    // Make the agents tab's content ahead of its first showing.
    property bool prebuildAgents: false
    // The most the open island may measure, its window's height: the agents tab's list gives
    // way within it, so that the island is never cut flat.
    property real maxHeight: Infinity

    // How far the header and the content are revealed, from 0 to 1.
    property real headerProgress: 0
    property real contentProgress: 0
    readonly property bool revealed: headerProgress === 1 && contentProgress === 1
    // The selected tab's view exists, so the island's size is its size. Hidden, only the
    // agents tab's view is kept; the others are made at the showing.
    readonly property bool hasContent: content.current !== null

    implicitWidth: 640
    implicitHeight: header.height + body.height
    width: 640
    height: implicitHeight

    // The header comes in on the island's resize spring after 0.04 s; the content after 0.09 s
    // on its own reveal spring.
    ParallelAnimation {
        id: reveal

        running: openIsland.shown

        SequentialAnimation {
            PauseAnimation { duration: 40 }
            NumberAnimation {
                target: openIsland
                property: "headerProgress"
                to: 1
                duration: Springs.duration("resize")
                easing: Springs.easing("resize")
            }
        }
        SequentialAnimation {
            PauseAnimation { duration: 90 }
            NumberAnimation {
                target: openIsland
                property: "contentProgress"
                to: 1
                duration: Springs.duration("reveal")
                easing: Springs.easing("reveal")
            }
        }
    }

    // Each showing starts from nothing revealed; hidden, nothing stays half-revealed.
    onShownChanged: {
        reveal.stop();
        headerProgress = 0;
        contentProgress = 0;
        if (shown)
            reveal.start();
    }

    RevealEffect {
        id: header

        width: parent.width
        height: openIsland.presenter.headerHeight
        progress: openIsland.headerProgress
        // Nothing half-shown takes input: the click that opened the island lands here too.
        enabled: openIsland.headerProgress >= 0.5

        // The row keeps its top padding inside and is centred in the header's height.
        Item {
            id: headerRow

            readonly property real topPadding: openIsland.presenter.headerTopPadding

            x: 20
            width: parent.width - 40
            height: Math.max(switcher.implicitHeight, buttons.implicitHeight) + topPadding
            y: (parent.height - height) / 2

            TabSwitcher {
                id: switcher

                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: headerRow.topPadding / 2
                tabs: openIsland.presenter.tabs
                selection: openIsland.presenter.tab
                selectedIndex: openIsland.presenter.selectedIndex
                onPicked: tab => openIsland.presenter.select(tab)
            }

            // The buttons reach 7 points past the row's trailing edge.
            Row {
                id: buttons

                x: Math.max(headerRow.width + 7 - width,
                            switcher.width + openIsland.presenter.minimumSwitcherGap)
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: headerRow.topPadding / 2
                spacing: 0

                HeaderIconButton {
                    id: updateButton

                    property real presence: openIsland.presenter.showsUpdate ? 1 : 0

                    visible: presence > 0
                    opacity: presence
                    scale: 0.6 + 0.4 * presence
                    symbol: openIsland.presenter.updateSymbol
                    help: openIsland.presenter.updateTooltip
                    tint: DS.green
                    onClicked: openIsland.presenter.startUpdate()

                    Behavior on presence { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                }

                HeaderIconButton {
                    id: settingsButton

                    symbol: openIsland.presenter.settingsSymbol
                    help: openIsland.presenter.settingsTooltip
                    onClicked: openIsland.presenter.showSettings()
                }
            }
        }
    }

    RevealEffect {
        id: body

        // The content's margin under it, down to the island's rounded bottom.
        readonly property real bottomPadding: 20

        y: header.height
        width: parent.width
        height: content.y + content.implicitHeight + body.bottomPadding
        progress: openIsland.contentProgress
        enabled: openIsland.contentProgress >= 0.5

        // The content follows the island's tab; a new tab's view comes up into place. The
        // agents tab's view is kept once made; the other tabs' views are made while shown.
        Item {
            id: content

            readonly property bool agentsSelected: openIsland.presenter.tab === "agents"
            readonly property Item current: agentsSelected ? agentsLoader.item : otherLoader.item

            x: 20
            y: 12
            width: parent.width - 40
            implicitHeight: current ? current.implicitHeight : 0

            onAgentsSelectedChanged: {
                if (openIsland.revealed)
                    replace.restart();
            }

            // The new tab's view comes up into place on the tab spring.
            property real replaceProgress: 1
            opacity: content.replaceProgress
            transform: Translate { y: 8 * (1 - content.replaceProgress) }

            Loader {
                id: agentsLoader

                // Once made, kept: `made` only ever turns true.
                property bool made: false

                active: made
                visible: content.agentsSelected
                width: parent.width
                sourceComponent: openIsland.agentsContent
                Binding {
                    target: agentsLoader.item
                    when: agentsLoader.item !== null
                    property: "room"
                    value: openIsland.maxHeight - body.y - content.y - body.bottomPadding
                }
                Binding on made {
                    when: content.agentsSelected || openIsland.prebuildAgents
                    value: true
                    restoreMode: Binding.RestoreNone
                }
            }

            Loader {
                id: otherLoader

                active: openIsland.shown && !content.agentsSelected
                visible: !content.agentsSelected
                width: parent.width
                sourceComponent: openIsland.presenter.tab === "shelf" ? shelfEmpty
                               : openIsland.homeContent ? openIsland.homeContent
                               : homeEmpty
                onLoaded: {
                    if (openIsland.revealed)
                        replace.restart();
                }
            }

            NumberAnimation {
                id: replace

                target: content
                property: "replaceProgress"
                from: 0
                to: 1
                duration: Springs.duration("tabReplace")
                easing: Springs.easing("tabReplace")
            }
        }
    }

    Component {
        id: homeEmpty

        HomeEmptyView {}
    }

    Component {
        id: shelfEmpty

        Loader {
            sourceComponent: openIsland.shelfViews ? shelfPanel : shelfZone
            width: 600

            Component {
                id: shelfPanel

                ShelfPanel {
                    views: openIsland.shelfViews
                    targeted: openIsland.dropTargeted
                }
            }

            Component {
                id: shelfZone

                ShelfEmptyView {
                    targeted: openIsland.dropTargeted
                }
            }
        }
    }
}
