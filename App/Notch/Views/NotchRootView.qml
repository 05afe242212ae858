import QtQuick
import Tamberlyn

// One island at the top centre of its 820 × 560 window: its surface in the black or glass
// style at the size and radii that the model gives for the island's state, the closed island's
// wings, the open island over them while open, and the bubbles beside the closed island.
// Without `views` it draws the bare black outline.
Item {
    id: root

    required property NotchViewModel model
    property IslandViews views: null

    width: 820
    height: 560

    // The island's surface as its springs draw it: the window's shape follows its frame and radii.
    readonly property Item islandItem: island

    Item {
        id: island

        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.model.targetSize.width
        height: root.model.targetSize.height

        // Each change of size and radii runs on the spring of what made it: opening, closing,
        // the pointer entering or leaving, a new measurement, a new closed content.
        readonly property string sizeSpring: root.model.sizeSpring

        Behavior on width { NumberAnimation { duration: Springs.duration(island.sizeSpring); easing: Springs.easing(island.sizeSpring) } }
        Behavior on height { NumberAnimation { duration: Springs.duration(island.sizeSpring); easing: Springs.easing(island.sizeSpring) } }

        property real topRadius: root.model.topRadius
        property real bottomRadius: root.model.bottomRadius

        Behavior on topRadius { NumberAnimation { duration: Springs.duration(island.sizeSpring); easing: Springs.easing(island.sizeSpring) } }
        Behavior on bottomRadius { NumberAnimation { duration: Springs.duration(island.sizeSpring); easing: Springs.easing(island.sizeSpring) } }

        // Made only without views: a hidden item would still paint itself anew at every size
        // the island takes.
        Loader {
            active: !root.views
            anchors.fill: parent
            sourceComponent: NotchOutline {
                topRadius: island.topRadius
                bottomRadius: island.bottomRadius
                color: DS.islandBlack
            }
        }

        IslandBackground {
            id: background

            visible: !!root.views
            anchors.fill: parent
            topRadius: island.topRadius
            bottomRadius: island.bottomRadius
            isOpen: root.model.isOpen
            glass: root.views ? root.views.glass : false
            notchFraction: island.height > 0 ? Math.min(1, root.model.notchSize.height / island.height) : 1
        }

        // The content stays inside the island; its outline's outward top curves are too small
        // to matter for what is drawn within.
        Item {
            id: content

            anchors.fill: parent
            clip: true

            Loader {
                id: closedLoader

                active: !!root.views
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                sourceComponent: ClosedIslandView {
                    presenter: root.views.closed
                }
            }

            // The open island: shown at once when the island opens; when it closes, it fades
            // out (1 to 0 over 0.1 s, easing out) while the island shrinks, and is hidden then.
            // Nothing in it takes input once the island is closed.
            RevealEffect {
                id: openReveal

                // Shown while the island is open and while it fades out after closing.
                property bool showing: false

                anchors.fill: parent
                visible: openReveal.showing
                enabled: root.model.isOpen

                Component.onCompleted: openReveal.showing = root.model.isOpen

                function follow() {
                    if (root.model.isOpen) {
                        // Opened again while fading out: a new showing, revealed anew.
                        if (closeFade.running) {
                            closeFade.stop();
                            openReveal.showing = false;
                        }
                        openReveal.progress = 1;
                        openReveal.showing = true;
                    } else if (openReveal.showing) {
                        closeFade.restart();
                    }
                }

                NumberAnimation {
                    id: closeFade

                    target: openReveal
                    property: "progress"
                    from: 1
                    to: 0
                    duration: 100
                    easing.type: Easing.OutQuad
                    onFinished: openReveal.showing = false
                }

                Connections {
                    target: root.model

                    function onIsOpenChanged() { openReveal.follow(); }
                }

                // The open island is built once and then kept, hidden while the island is
                // closed: an opening only shows it. It is first built in idle time after the
                // island's first frame, so that neither a request nor a hover pays for its
                // making, its fonts or the agents tab's rows; an opening before that builds it
                // at once.
                Loader {
                    id: openLoader

                    // Turns true once, at the first opening or the idle build, and stays.
                    property bool wanted: false

                    active: !!root.views && openLoader.wanted
                    asynchronous: !root.model.isOpen
                    x: DS.islandInset
                    anchors.top: parent.top
                    sourceComponent: OpenIslandView {
                        presenter: root.views.open
                        agentsContent: agentsTab
                        homeContent: root.views.home ? homeTab : null
                        dropTargeted: root.model.isDropTargeted
                        shelfViews: root.views.shelf
                        shown: openReveal.showing
                        prebuildAgents: true
                        maxHeight: root.height
                    }

                    Binding on wanted {
                        when: root.model.isOpen
                        value: true
                        restoreMode: Binding.RestoreNone
                    }

                    // The open island's measured size, with its insets on both sides, is what
                    // the island's frame follows for the current tab.
                    function report() {
                        if (!openLoader.item || !openLoader.item.hasContent)
                            return;
                        root.model.setOpenSize(Qt.size(openLoader.item.width + 2 * DS.islandInset, openLoader.item.height),
                                               root.model.tab);
                    }

                    onLoaded: openLoader.report()

                    Connections {
                        target: openLoader.item
                        ignoreUnknownSignals: true

                        function onWidthChanged() { openLoader.report(); }
                        function onHeightChanged() { openLoader.report(); }
                        function onHasContentChanged() { openLoader.report(); }
                    }

                    Connections {
                        target: root.model

                        function onTabChanged() { openLoader.report(); }
                        function onIsOpenChanged() { openLoader.report(); }
                    }
                }
            }
        }
    }

    // The island takes drops for the shelf, closed or open; an accepted drop opens the shelf.
    // It also covers the 520 × 180 drag zone under the notch, which takes the pointer only
    // while a drag that may bring a file is under way (the state machine's input region).
    ShelfDropArea {
        id: dropTarget

        readonly property real zoneLeft: root.width / 2 - 260

        x: Math.min(island.x, dropTarget.zoneLeft)
        y: island.y
        width: Math.max(island.x + island.width, dropTarget.zoneLeft + 520) - dropTarget.x
        height: Math.max(island.height, 180)
        views: root.views ? root.views.shelf : null
        onTargetedChanged: root.model.isDropTargeted = dropTarget.targeted
        onDropped: root.views.openTab("shelf")
    }

    // The idle build: once the island's first frame is under way and the event loop has
    // nothing else to do. (afterAnimating is the frame's first step on this thread.)
    Connections {
        id: firstFrame

        target: root.Window.window
        enabled: !openLoader.wanted

        function onAfterAnimating() {
            firstFrame.enabled = false;
            idleBuild.start();
        }
    }

    Timer {
        id: idleBuild

        interval: 0
        onTriggered: openLoader.wanted = true
    }

    Component {
        id: homeTab

        HomeTab {
            home: root.views.home
            widgetPager: root.views.widgets ? widgetPagerView : null
        }
    }

    Component {
        id: widgetPagerView

        WidgetPager {
            model: root.views.widgets
        }
    }

    Component {
        id: agentsTab

        AgentsTab {
            tab: root.views.agents
        }
    }

    Loader {
        id: bubblesLoader

        active: !!root.views
        x: island.x
        y: island.y
        width: island.width
        height: island.height
        sourceComponent: ClosedIslandBubbles {
            presenter: root.views.closed
            width: bubblesLoader.width
            height: bubblesLoader.height
            // Music and meeting bubbles open the home tab, as the user's own opening.
            onTapped: root.views.openTab("home")
        }
    }
}
