#pragma once

#include <qqmlintegration.h>

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

#include "Agents/Hooks/AgentSetup.h"
#include "Shared/ZizoduProtocol.h"

// One agent's connection row: its hook state in words and the actions it offers. The settings'
// Agents page and the setup guide show the same rows.
struct AgentConnectionRow {
  // What a button or menu item does; its name is what the view hands back to the page.
  struct Action {
    QString title;   // "Connect", "Get Codex", "Show File", …
    QString action;  // "download", "connect", "tryAgain", "showFile", "approve"
    bool operator==(const Action&) const = default;
  };

  AgentKind agent = AgentKind::claude;
  QString title;         // the agent's title
  QString status;        // the status line
  bool warning = false;  // the status line is drawn in the warning colour
  std::vector<Action> actions;
  bool hasMenu = false;        // the row menu with "Disconnect"
  bool showsTracking = false;  // the "Track" switch
  bool tracking = true;        // the switch's position
  QString file;                // the file an unreadable state names (plain text)

  bool operator==(const AgentConnectionRow&) const = default;
};

// The row of `agent` in `setup`: the status line (or "Connected. Tracking is paused." for a
// connected agent whose tracking is off), its colour, and the buttons, menu and switch its
// state calls for. Pure; any thread.
AgentConnectionRow makeAgentConnectionRow(AgentKind agent, const AgentSetup& setup, bool tracking,
                                          bool codexAppInstalled, const QDateTime& now);

// The agents in declaration order, those present on this machine first (a stable order).
std::vector<AgentKind> agentsPresentFirst(const std::function<bool(AgentKind)>& isPresent);

// The rows as a list model. setRows() changes only what changed: the rows' data in place
// while the agents keep their order, otherwise the whole list. Main thread.
class AgentConnectionListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  enum Roles {
    AgentRole = Qt::UserRole + 1,  // the raw value ("claude")
    TitleRole,
    StatusRole,
    WarningRole,
    ActionsRole,  // a list of {title, action} maps
    HasMenuRole,
    ShowsTrackingRole,
    TrackingRole,
    FileRole,
  };

  explicit AgentConnectionListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const std::vector<AgentConnectionRow>& rows() const { return rows_; }
  void setRows(std::vector<AgentConnectionRow> rows);

 private:
  std::vector<AgentConnectionRow> rows_;
};
