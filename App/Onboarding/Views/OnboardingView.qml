import QtQuick
import Tamberlyn

// The setup guide's window content: the progress dots, the current step's page (the long
// ones scroll) and the footer with Back, Skip and the primary button, which Return presses.
Rectangle {
    id: view

    property SetupGuide guide

    width: 620
    height: 600
    color: DS.windowSurface
    focus: true

    Shortcut {
        sequences: ["Return", "Enter"]
        context: Qt.WindowShortcut
        onActivated: if (view.guide) view.guide.primary()
    }

    ProgressDots {
        id: dots

        anchors.horizontalCenter: parent.horizontalCenter
        y: 22
        count: view.guide ? view.guide.stepCount : 0
        current: view.guide ? view.guide.step : 0
    }

    Item {
        id: page

        anchors.top: dots.bottom
        anchors.topMargin: 18
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right

        // Two slots: on a step change the shown page leaves 24 points to the left, fading
        // out, while the new one enters from 24 points to the right, fading in.
        Loader {
            id: slotA

            objectName: view.front === slotA ? "stepContent" : ""
            width: page.width
            height: page.height
        }

        Loader {
            id: slotB

            objectName: view.front === slotB ? "stepContent" : ""
            width: page.width
            height: page.height
        }
    }

    property Loader front: slotA
    property int shownStep: -1

    function pageFor(step) {
        switch (step) {
        case 1: return agentsPage;
        case 2: return limitsPage;
        case 3: return permissionsPage;
        case 4: return donePage;
        default: return welcomePage;
        }
    }

    function showStep() {
        const step = view.guide ? view.guide.step : 0;
        if (step === view.shownStep) return;
        const initial = view.shownStep < 0;
        view.shownStep = step;
        if (initial || !view.guide.stepAnimated) {
            // Stopping a change under way unloads the page that was leaving.
            change.stop();
            view.front.x = 0;
            view.front.opacity = 1;
            view.front.sourceComponent = view.pageFor(step);
            return;
        }
        const outgoing = view.front;
        const incoming = outgoing === slotA ? slotB : slotA;
        change.stop();
        incoming.sourceComponent = view.pageFor(step);
        leaving.target = outgoing;
        leavingFade.target = outgoing;
        entering.target = incoming;
        enteringFade.target = incoming;
        view.front = incoming;
        change.start();
    }

    onGuideChanged: view.showStep()
    Component.onCompleted: view.showStep()

    Connections {
        target: view.guide
        function onStepChanged() { view.showStep(); }
    }

    ParallelAnimation {
        id: change

        NumberAnimation { id: entering; property: "x"; from: 24; to: 0; duration: 260; easing.type: Easing.OutCubic }
        NumberAnimation { id: enteringFade; property: "opacity"; from: 0; to: 1; duration: 220 }
        NumberAnimation { id: leaving; property: "x"; from: 0; to: -24; duration: 260; easing.type: Easing.OutCubic }
        NumberAnimation { id: leavingFade; property: "opacity"; from: 1; to: 0; duration: 220 }
        // The page that left is unloaded once it has faded (or when the next change begins).
        onStopped: (view.front === slotA ? slotB : slotA).sourceComponent = undefined
    }

    Component {
        id: welcomePage

        // The slot sizes what it loads to the whole page: the margins lie inside.
        Item {
            WelcomeStep {
                objectName: "centredStep"
                x: 48
                width: parent.width - 96
                height: parent.height
                guide: view.guide
            }
        }
    }

    Component {
        id: agentsPage

        ScrollingPage {
            width: page.width
            height: page.height

            AgentsStep {
                width: parent.width
                guide: view.guide
            }
        }
    }

    Component {
        id: limitsPage

        ScrollingPage {
            width: page.width
            height: page.height

            LimitsStep {
                width: parent.width
                guide: view.guide
            }
        }
    }

    Component {
        id: permissionsPage

        ScrollingPage {
            width: page.width
            height: page.height

            PermissionsStep {
                width: parent.width
                guide: view.guide
            }
        }
    }

    Component {
        id: donePage

        Item {
            DoneStep {
                objectName: "centredStep"
                x: 48
                width: parent.width - 96
                height: parent.height
                guide: view.guide
            }
        }
    }

    Item {
        id: footer

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        height: primaryButton.implicitHeight + 44

        DSButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            visible: view.guide ? view.guide.showsBack : false
            plain: true
            text: "Back"
            onClicked: view.guide.back()
        }

        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            DSButton {
                objectName: "skipButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: view.guide ? view.guide.showsSkip : false
                plain: true
                text: "Skip"
                onClicked: view.guide.skip()
            }

            DSButton {
                id: primaryButton

                objectName: "primaryButton"
                prominent: true
                text: view.guide ? view.guide.primaryTitle : ""
                onClicked: view.guide.primary()
            }
        }
    }
}
