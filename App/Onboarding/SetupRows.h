#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One numbered step of the guide's instructions. `text` is one of the application's own
// constants, in which words between double asterisks are drawn bold; `command` is a shell
// command shown under it, drawn as plain text.
struct InstructionItem {
  QString text;
  std::optional<QString> command;
  bool operator==(const InstructionItem&) const = default;
};
using Instructions = std::vector<InstructionItem>;

// The rich text for an instruction constant: everything escaped as HTML, then each pair of
// "**" turned into bold. An unpaired "**" is shown as it is.
QString instructionRichText(const QString& text);

// What one row of a setup step shows: its icon (a symbol, an agent's mark or an application's
// icon), its title, its status line with its kind, up to two buttons and numbered instructions
// below it.
struct SetupRowData {
  enum class Status { done, attention, pending, unavailable };
  struct Button {
    QString title;
    QString action;  // what the step's model does when it is pressed
    bool operator==(const Button&) const = default;
  };

  QString key;  // identifies the row across rebuilds
  QString title;
  Status status = Status::pending;
  QString statusText;
  // The icon: an agent's raw name (drawn as its mark), else an installed application's desktop
  // entry ID (drawn as its own icon, AppIconImages), else a symbol name.
  QString agent;
  QString appIcon;
  QString symbol;
  double iconSize = 18;
  bool iconInWindow = true;
  QString iconColor;  // empty: the secondary colour
  std::vector<Button> buttons;
  Instructions instructions;
  QString detailText;  // a plain explanation above the instructions; empty for none

  bool operator==(const SetupRowData&) const = default;
};

// The name QML draws a status by: "done", "attention", "pending", "unavailable".
QString statusName(SetupRowData::Status status);
// The symbol before a status text: a check mark for done, an exclamation mark for attention,
// none for the rest.
QString statusSymbol(SetupRowData::Status status);

// The rows of one setup step. setRows() replaces them and signals precisely: rows with the
// same keys in the same order change in place (dataChanged only for rows that differ), any
// other change resets the list. Main thread only.
class SetupRowList : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the setup guide's steps")

 public:
  enum Roles {
    KeyRole = Qt::UserRole + 1,
    TitleRole,
    StatusRole,  // statusName()
    StatusTextRole,
    StatusSymbolRole,  // statusSymbol()
    AgentRole,
    SymbolRole,
    IconSizeRole,
    IconInWindowRole,
    IconColorRole,
    ButtonsRole,       // a list of {title, action}
    InstructionsRole,  // a list of {number, richText, command (empty for none)}
    DetailTextRole,
    AppIconRole,
  };

  explicit SetupRowList(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setRows(std::vector<SetupRowData> rows);
  const std::vector<SetupRowData>& rows() const { return rows_; }
  // The row with this key, or null.
  const SetupRowData* row(const QString& key) const;

 private:
  std::vector<SetupRowData> rows_;
};
