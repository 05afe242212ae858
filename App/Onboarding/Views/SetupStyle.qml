pragma Singleton
import QtQuick

// The setup guide's colours on its dark window: the accent, the status colours and the fills
// of rows and chips. Text colours come from DS.
QtObject {
    id: style

    readonly property color windowBackground: "#1e1e20"
    readonly property color accent: "#0a84ff"
    readonly property color accentPressed: "#0060df"
    readonly property color green: "#30d158"
    readonly property color orange: "#ff9f0a"
    readonly property color red: "#ff453a"
    readonly property color purple: "#bf5af2"
    readonly property color rowFill: Qt.rgba(1, 1, 1, 0.045)
    readonly property color chipFill: Qt.rgba(1, 1, 1, 0.07)
    readonly property color numberFill: Qt.rgba(1, 1, 1, 0.08)
    readonly property color buttonFill: Qt.rgba(1, 1, 1, 0.12)
    readonly property color buttonPressed: Qt.rgba(1, 1, 1, 0.2)
    // DS.secondary; the tokens cannot be imported here (they import the module).
    readonly property color secondaryText: Qt.rgba(1, 1, 1, 0.58)

    function named(name) {
        if (name === "purple")
            return style.purple;
        if (name === "green")
            return style.green;
        return style.secondaryText;
    }
}
