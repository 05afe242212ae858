import QtQuick
import Tamberlyn

// A small black disc beside the closed island: the music waveform (4 bars) or today's meeting
// page. `height` is the notch height; the disc is 2 points smaller.
Item {
    id: bubble

    required property ClosedIslandPresenter presenter
    // "music" or "meeting".
    property string activity: "music"

    implicitWidth: bubble.height - 2
    implicitHeight: bubble.height

    RoundedBox {
        id: disc

        anchors.centerIn: parent
        width: bubble.height - 2
        height: bubble.height - 2
        radius: width / 2
        color: "black"

        Loader {
            anchors.centerIn: parent
            sourceComponent: bubble.activity === "music" ? music : meeting
        }
    }

    Component {
        id: music

        Waveform {
            width: 15
            height: 12
            isPlaying: bubble.presenter.musicPlaying
            colors: bubble.presenter.palette.length > 0 ? bubble.presenter.palette : ["white"]
            bars: 4
            glow: true
        }
    }

    Component {
        id: meeting

        CalendarGlyph {
            date: bubble.presenter.meetingDate
            size: 13
        }
    }
}
