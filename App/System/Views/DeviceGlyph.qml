pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// A Bluetooth audio device: its product picture, 22 high, when there is one, otherwise its
// symbol ("airpodspro", "headphones" …) at 12 pt semibold in white.
Item {
    id: glyph

    // The device's symbol name (BluetoothAudioDevice::symbol()).
    property string symbol: "headphones"
    // The device's picture; empty when there is none, which is always so on Linux.
    property url artwork: ""

    implicitWidth: glyph.artwork.toString() !== "" ? picture.implicitWidth : mark.implicitWidth
    implicitHeight: glyph.artwork.toString() !== "" ? 22 : mark.implicitHeight

    Image {
        id: picture
        visible: glyph.artwork.toString() !== ""
        anchors.centerIn: parent
        height: 22
        width: implicitHeight > 0 ? height * implicitWidth / implicitHeight : 0
        source: glyph.artwork
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }

    Symbol {
        id: mark
        objectName: "deviceGlyphSymbol"
        visible: !picture.visible
        anchors.centerIn: parent
        name: glyph.symbol
        size: 12
        font.weight: Font.DemiBold
        color: "white"
    }
}
