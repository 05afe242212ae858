import QtQuick
import Tamberlyn

// The left wing of a short-lived message: a level or event symbol, the headphones' glyph,
// today's calendar page or the finished agent's mark, as the presenter describes it.
Item {
    id: leading

    required property ClosedIslandPresenter presenter

    implicitWidth: loader.implicitWidth
    implicitHeight: 16

    Loader {
        id: loader

        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: {
            switch (leading.presenter.messageLeading) {
            case "calendar": return calendarPage;
            case "agent": return agentMark;
            case "device": return device;
            default: return symbol;
            }
        }
    }

    Component {
        id: symbol

        Symbol {
            name: leading.presenter.messageSymbol
            color: leading.presenter.messageSymbolColor
            size: 14
        }
    }

    Component {
        id: device

        DeviceGlyph {
            symbol: leading.presenter.messageSymbol
        }
    }

    Component {
        id: calendarPage

        CalendarGlyph {
            date: leading.presenter.today
            size: 16
        }
    }

    // A mark of its own for each agent: a mark whose agent changes in place may keep showing
    // the figure it drew first under the software renderer.
    Component {
        id: agentMark

        Item {
            implicitWidth: 16
            implicitHeight: 16

            Repeater {
                model: [leading.presenter.messageAgent]

                AgentMark {
                    required property string modelData

                    agent: modelData
                    size: 16
                }
            }
        }
    }
}
