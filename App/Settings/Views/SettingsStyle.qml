pragma Singleton
import QtQuick

// The settings window's own colours and type beside the island's tokens (the same families and text colours): a dark window
// whose grouped sections are lighter cards, with the island's white-at-opacity text colours.
QtObject {
    id: style

    readonly property color windowColor: "#1d1d1f"
    readonly property color sidebarColor: "#161618"
    readonly property color cardColor: "#2a2a2d"
    readonly property color separatorColor: Qt.rgba(1, 1, 1, 0.07)
    readonly property color selectionColor: Qt.rgba(1, 1, 1, 0.12)
    readonly property color accentColor: "#0a84ff"
    readonly property color warningColor: "#ff9f0a"
    readonly property color errorColor: "#ff453a"
    readonly property color okColor: "#30d158"

    readonly property font body: Qt.font({ family: "Inter", pixelSize: 13 })
    readonly property font bodyMedium: Qt.font({ family: "Inter", pixelSize: 13, weight: Font.Medium })
    readonly property font caption: Qt.font({ family: "Inter", pixelSize: 11 })
    readonly property font header: Qt.font({ family: "Inter", pixelSize: 11, weight: Font.DemiBold })
    readonly property font title: Qt.font({ family: "Inter", pixelSize: 20, weight: Font.Bold })
    readonly property font digits: Qt.font({ family: "JetBrains Mono", pixelSize: 12 })
}
