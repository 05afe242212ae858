import QtQuick
import QtQuick.Controls.Basic
import Tamberlyn

// The hairline between groups of an IslandMenu's rows.
MenuSeparator {
    id: separator

    padding: 0
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8

    contentItem: Rectangle {
        implicitWidth: 160
        implicitHeight: 1
        color: DS.hairline
    }
}
