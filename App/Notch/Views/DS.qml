pragma Singleton
import QtQuick

// Design tokens shared by every view: colours, radii, spacing and type.
QtObject {
    id: tokens

    readonly property color islandBlack: "#000000"
}
