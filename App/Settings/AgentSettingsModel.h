#pragma once

#include <qqmlintegration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

#include "Agents/Usage/UsageMeter.h"
#include "Settings/AgentConnectionRows.h"
#include "Settings/SettingsServices.h"

class UsageChoiceListModel;

// The Agents page: every agent's hook state with its row actions (connect, try again, show
// the file, approve in Codex, disconnect, download, the tracking switch), the approval
// preferences, the usage-limit choice and the socket error. The rows are read afresh from the
// agents' files when the page is shown, after every connect or disconnect, and when a value
// they show changes (last-seen times, tracking switches). Main thread.
class AgentSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(AgentConnectionListModel* rows READ rows CONSTANT)
  Q_PROPERTY(UsageChoiceListModel* usageRows READ usageRows CONSTANT)
  // The socket's failure, empty while it runs (plain text).
  Q_PROPERTY(QString zizoduError READ zizoduError NOTIFY zizoduErrorChanged)
  // The last installer failure of this page, empty when none (plain text).
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool approveFromNotch READ approveFromNotch WRITE setApproveFromNotch NOTIFY
                 approveFromNotchChanged)
  Q_PROPERTY(bool autoOpenOnAttention READ autoOpenOnAttention WRITE setAutoOpenOnAttention NOTIFY
                 autoOpenOnAttentionChanged)
  Q_PROPERTY(QStringList hideFinishedChoices READ hideFinishedChoices CONSTANT)
  // The choice's index; -1 for a stored value that is none of the choices.
  Q_PROPERTY(int hideFinishedIndex READ hideFinishedIndex WRITE setHideFinishedIndex NOTIFY
                 hideFinishedIndexChanged)
  // 0: the most used agents; 1: chosen by hand.
  Q_PROPERTY(int usageMode READ usageMode WRITE setUsageMode NOTIFY usageModeChanged)
  // GNOME on Wayland: whether the card keys may reach the island while a Wayland window has
  // the keyboard, read live, and the command that allows it.
  Q_PROPERTY(bool showsWaylandKeys READ showsWaylandKeys NOTIFY waylandKeysChanged)
  Q_PROPERTY(bool waylandKeysAllowed READ waylandKeysAllowed NOTIFY waylandKeysChanged)
  Q_PROPERTY(QString waylandKeysCommand READ waylandKeysCommand CONSTANT)
  Q_PROPERTY(QString usageFooter READ usageFooter NOTIFY usageModeChanged)

 public:
  static constexpr char kAgentsFooter[] =
      "Tamberlyn adds small hooks to each agent's settings, or a plugin for OpenCode and Amp. It "
      "keeps your own hooks. It saves a backup in ~/.tamberlyn/backups before each change. "
      "Approvals in the notch work for Claude Code, Codex, Devin and OpenCode.";

  AgentSettingsModel(const SettingsServices& services, QObject* parent = nullptr);
  ~AgentSettingsModel() override;

  AgentConnectionListModel* rows() const { return rows_; }
  UsageChoiceListModel* usageRows() const { return usageRows_; }
  QString zizoduError() const;
  QString error() const { return error_; }

  bool approveFromNotch() const;
  void setApproveFromNotch(bool value);
  bool autoOpenOnAttention() const;
  void setAutoOpenOnAttention(bool value);
  QStringList hideFinishedChoices() const;
  int hideFinishedIndex() const;
  void setHideFinishedIndex(int index);
  int usageMode() const;
  void setUsageMode(int mode);
  QString usageFooter() const;
  bool showsWaylandKeys() const;
  bool waylandKeysAllowed() const;
  QString waylandKeysCommand() const;
  // "Turn On": allows it; a failure shows as the page's error.
  Q_INVOKABLE void allowWaylandKeys();
  Q_INVOKABLE void copyCommand(const QString& command);

  // The page comes on screen: the error line is cleared and the rows are read again.
  void pageShown();
  // Reads every agent's hook state again.
  Q_INVOKABLE void refresh();
  // A row's button or menu item: "download", "connect", "tryAgain", "showFile", "approve",
  // "disconnect". An unknown agent or action does nothing.
  Q_INVOKABLE void act(const QString& agent, const QString& action);
  Q_INVOKABLE void setTracking(const QString& agent, bool on);
  // The usage row's checkbox: checking appends the agent and keeps the last two picks;
  // unchecking removes it.
  Q_INVOKABLE void setUsageChosen(const QString& agent, bool chosen);

  // The meter text of a usage row: the first two meters as "label text-or-percent", joined by
  // "  ·  "; empty for no meters.
  static QString meterText(const std::vector<UsageMeter>& meters);

 Q_SIGNALS:
  void zizoduErrorChanged();
  void errorChanged();
  void approveFromNotchChanged();
  void autoOpenOnAttentionChanged();
  void hideFinishedIndexChanged();
  void usageModeChanged();
  void waylandKeysChanged();

 private:
  void setError(const QString& error);
  void refreshUsage();
  void finishInstallerAction(const std::optional<HookError>& failure);

  const SettingsServices services_;
  AgentConnectionListModel* const rows_;   // child
  UsageChoiceListModel* const usageRows_;  // child
  QString error_;
  // Claude Code's setup as its agent row last read it.
  AgentSetup::State claudeSetup_ = AgentSetup::State::notInstalled;
};

// The usage-limit rows of the Agents page: Claude Code, Codex, Amp and OpenCode in this
// order, with their meter text and whether each is chosen. Main thread.
class UsageChoiceListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  struct Row {
    AgentKind agent = AgentKind::claude;
    QString title;
    QString text;  // the meter text, or the empty text in the secondary colour
    bool hasMeters = false;
    bool chosen = false;
    bool operator==(const Row&) const = default;
  };
  enum Roles {
    AgentRole = Qt::UserRole + 1,
    TitleRole,
    TextRole,
    HasMetersRole,
    ChosenRole,
    TooltipRole
  };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  const std::vector<Row>& rows() const { return rows_; }
  // Changes the rows in place (their agents never change after the first call).
  void setRows(std::vector<Row> rows);

 private:
  std::vector<Row> rows_;
};
