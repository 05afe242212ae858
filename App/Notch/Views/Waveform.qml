pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// The music waveform in the frame its caller gives it: `bars` rounded bars in a top-to-bottom
// gradient of `colors` that dance while `isPlaying` and sink into dots when it stops. The
// bars and their glow reach 12 points beyond the frame.
Item {
    id: waveform

    property bool isPlaying: false
    property var colors: ["white"]
    property int bars: 5
    property bool glow: true
    readonly property alias canvas: canvas

    WaveformCanvas {
        id: canvas

        anchors.fill: parent
        anchors.margins: -12
        playing: waveform.isPlaying
        colors: waveform.colors
        bars: waveform.bars
        glow: waveform.glow
    }
}
