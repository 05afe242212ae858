import QtQuick
import Tamberlyn

// The closed island's wings around the notch: the left wing, a gap as wide as the notch less
// 12 points, the right wing, with 4 points of padding on each side when there are wings. What
// they hold comes from `presenter` (messages, attention, working agents, a meeting, music).
// The wings fold into the notch while `presenter.open`. Its implicit width is the presenter's
// closed width (with the hover growth, around wings that stay centred) and its height the
// notch's; place it at the top centre of the island.
Item {
    id: island

    required property ClosedIslandPresenter presenter

    readonly property real notchWidth: island.presenter.notchSize.width
    readonly property real notchHeight: island.presenter.notchSize.height
    readonly property real wingWidth: island.presenter.wingWidth
    readonly property bool collapsed: island.presenter.open
    readonly property string kind: island.presenter.kind
    readonly property real outerPadding: Math.max(0, (island.notchHeight - 16) / 2 - 4)

    implicitWidth: island.presenter.closedSize.width
    implicitHeight: island.notchHeight

    Row {
        id: row

        anchors.centerIn: parent
        leftPadding: island.wingWidth > 0 ? 4 : 0
        rightPadding: island.wingWidth > 0 ? 4 : 0

        Wing {
            id: leadingWing

            leading: true
            content: leadingContent
        }

        Item {
            id: gap

            width: Math.max(0, island.notchWidth - 12)
            height: island.notchHeight
        }

        Wing {
            id: trailingWing

            leading: false
            content: trailingContent
        }
    }

    // One wing: its content 16 points high, near the outer edge, clipped to the wing, folding
    // towards the notch while collapsed.
    component Wing: Item {
        id: wing

        property bool leading: true
        property Component content
        property real shift: 0

        width: island.wingWidth
        height: island.notchHeight
        clip: true
        visible: wing.opacity > 0 && wing.width > 0
        transform: Translate { x: wing.shift }

        Behavior on width {
            NumberAnimation {
                duration: Springs.duration("activity")
                easing: Springs.easing("activity")
            }
        }

        Loader {
            id: loader

            // A new key brings new content: it rises into place from a soft start.
            property string key: island.presenter.animationKey
            property bool ready: false

            height: 16
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: wing.leading ? parent.left : undefined
            anchors.right: wing.leading ? undefined : parent.right
            anchors.leftMargin: wing.leading ? island.outerPadding : 0
            anchors.rightMargin: wing.leading ? 0 : island.outerPadding
            width: Math.max(0, island.wingWidth - island.outerPadding)
            sourceComponent: wing.content

            onKeyChanged: if (loader.ready) entering.restart()
            Component.onCompleted: loader.ready = true

            ParallelAnimation {
                id: entering

                NumberAnimation { target: loader; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutQuad }
                NumberAnimation { target: loader; property: "scale"; from: 0.8; to: 1; duration: 260; easing.type: Easing.OutQuad }
            }
        }

        states: State {
            name: "collapsed"
            when: island.collapsed

            PropertyChanges {
                wing.opacity: 0
                wing.scale: 0.4
                wing.shift: (wing.leading ? 0.75 : -0.75) * island.wingWidth
            }
        }

        transitions: [
            Transition {
                to: "collapsed"

                NumberAnimation { properties: "opacity,scale,shift"; duration: 160; easing.type: Easing.InQuad }
            },
            Transition {
                from: "collapsed"

                SequentialAnimation {
                    PauseAnimation { duration: 100 }
                    NumberAnimation {
                        properties: "opacity,scale,shift"
                        duration: Springs.duration("wing")
                        easing: Springs.easing("wing")
                    }
                }
            }
        ]
    }

    Component {
        id: leadingContent

        Item {
            implicitWidth: 16
            implicitHeight: 16

            Loader {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                sourceComponent: {
                    switch (island.kind) {
                    case "transient": return transientLeading;
                    case "attention": return attentionMark;
                    case "working": return agentStack;
                    case "meeting": return meetingPage;
                    case "music": return artwork;
                    default: return null;
                    }
                }
            }
        }
    }

    Component {
        id: trailingContent

        Item {
            id: trailingBox

            implicitHeight: 16

            Loader {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                sourceComponent: {
                    switch (island.kind) {
                    case "transient": return transientTrailing;
                    case "attention": return hand;
                    case "working": return workingGrid;
                    case "meeting": return countdown;
                    case "music": return waveform;
                    default: return null;
                    }
                }
            }
        }
    }

    Component {
        id: transientLeading

        TransientLeading {
            presenter: island.presenter
        }
    }

    Component {
        id: transientTrailing

        TransientTrailing {
            width: island.wingWidth - island.outerPadding
            presenter: island.presenter
        }
    }

    // A mark of its own for each agent, as in TransientLeading.
    Component {
        id: attentionMark

        Item {
            implicitWidth: 16
            implicitHeight: 16

            Repeater {
                model: [island.presenter.attentionAgent]

                AgentMark {
                    required property string modelData

                    agent: modelData
                    size: 16
                }
            }
        }
    }

    Component {
        id: agentStack

        AgentStack {
            agents: island.presenter.workingAgents
            size: 16
        }
    }

    Component {
        id: meetingPage

        CalendarGlyph {
            date: island.presenter.meetingDate
            size: 16
        }
    }

    Component {
        id: artwork

        ArtworkView {
            source: island.presenter.artwork
            size: 16
            cornerRadius: 4
        }
    }

    // The raised hand of a session that needs the user, wiggling every 1.6 s.
    Component {
        id: hand

        Symbol {
            id: handGlyph

            name: "hand.raised.fill"
            color: DS.orange
            size: 14

            // The pause between wiggles is a clock's step, so nothing renders while the hand
            // rests, and the clock stands still while the hand cannot be seen.
            StepClock {
                item: handGlyph
                interval: 460 + 1600
                steps: 2
                running: true
                onPhaseChanged: wiggle.restart()
                onTickingChanged: if (ticking) wiggle.restart(); else wiggle.complete()
            }

            SequentialAnimation {
                id: wiggle

                NumberAnimation { target: handGlyph; property: "rotation"; to: -14; duration: 90; easing.type: Easing.OutQuad }
                NumberAnimation { target: handGlyph; property: "rotation"; to: 12; duration: 140; easing.type: Easing.InOutQuad }
                NumberAnimation { target: handGlyph; property: "rotation"; to: -8; duration: 120; easing.type: Easing.InOutQuad }
                NumberAnimation { target: handGlyph; property: "rotation"; to: 0; duration: 110; easing.type: Easing.OutQuad }
            }
        }
    }

    Component {
        id: workingGrid

        Row {
            spacing: 4

            Text {
                visible: text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: island.presenter.workingCountText
                textFormat: Text.PlainText
                color: DS.secondary
                font: DS.captionEmphasis
            }

            ActivityGrid {
                width: 16
                height: 16
                cells: 4
                color: island.presenter.gridColor
            }
        }
    }

    Component {
        id: countdown

        Item {
            width: island.presenter.countdownVideo ? video.implicitWidth : label.implicitWidth
            height: 16

            Text {
                id: label

                visible: !island.presenter.countdownVideo
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: island.presenter.countdownText
                textFormat: Text.PlainText
                color: DS.primary
                font: DS.bodyEmphasis
            }

            Symbol {
                id: video

                visible: island.presenter.countdownVideo
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "video.fill"
                color: DS.green
                size: 13
            }
        }
    }

    Component {
        id: waveform

        Waveform {
            width: 18
            height: 14
            isPlaying: island.presenter.musicPlaying
            colors: island.presenter.palette.length > 0 ? island.presenter.palette : ["white"]
            bars: 5
            glow: true
        }
    }
}
