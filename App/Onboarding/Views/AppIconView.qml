pragma ComponentBehavior: Bound
import QtQuick
import Tamberlyn

// An installed application's own icon, filling the view, by its desktop entry ID; the symbol
// `fallback` in the secondary colour when there is none (an empty `bundleID`).
Item {
    id: view

    property string bundleID
    property string fallback
    property real fallbackSize: 18

    Image {
        id: icon

        visible: view.bundleID !== ""
        anchors.fill: parent
        source: view.bundleID !== "" ? "image://appicon/" + view.bundleID : ""
        sourceSize: Qt.size(Math.ceil(view.width * Screen.devicePixelRatio),
                            Math.ceil(view.height * Screen.devicePixelRatio))
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        // Looked up anew each time: an icon the player changed is not kept.
        cache: false
    }

    Symbol {
        visible: view.bundleID === ""
        anchors.centerIn: parent
        name: view.fallback
        size: view.fallbackSize
        color: DS.secondary
    }
}
