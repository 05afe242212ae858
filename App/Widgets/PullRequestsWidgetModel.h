#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>

#include "Services/WidgetServices.h"

// What the pull-requests widget draws: the content of the service's state (a loading line, a
// setup hint with a command to copy, a failure or empty line, or the list) and, as rows, the
// review requests followed by the user's own pull requests that are not already among them
// (matched by id). Rows are shown only while the state is ready.
//
// Main thread only. The service must outlive the model.
class PullRequestsWidgetModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the widget pager")

  // "loading", "hint", "failed", "empty" or "list".
  Q_PROPERTY(QString content READ content NOTIFY contentChanged)
  // The text of every content but the list; follows the state (both hints share a content).
  Q_PROPERTY(QString message READ message NOTIFY messageChanged)
  // The command of a setup hint; empty otherwise.
  Q_PROPERTY(QString command READ command NOTIFY commandChanged)
  Q_PROPERTY(QColor tint READ tint CONSTANT)

 public:
  enum Roles {
    TitleRole = Qt::UserRole + 1,
    SubtitleRole,
    SubtitleColorRole,
    DotColorRole,
    ToReviewRole,
  };

  explicit PullRequestsWidgetModel(PullRequestsPort& service, QObject* parent = nullptr);

  struct Row {
    PullRequest pr;
    bool toReview = false;
  };
  // The rows in order; empty unless the state is ready.
  const QList<Row>& rows() const { return rows_; }
  QString content() const;
  QString message() const;
  QString command() const;
  QColor tint() const;

  // "repo #12 · Review requested" and its colour.
  static QString subtitle(const PullRequest& pr, bool toReview);
  static QColor subtitleColor(const PullRequest& pr, bool toReview);
  static QColor dotColor(PullRequest::Checks checks);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The widget came into view: an unforced refresh.
  Q_INVOKABLE void appear();
  // Opens the row's web page; only http and https addresses are opened.
  Q_INVOKABLE void open(int row);

 Q_SIGNALS:
  void contentChanged();
  void messageChanged();
  void commandChanged();

 private:
  void rebuild();

  PullRequestsPort& service_;
  QList<Row> rows_;
  QString content_;
  QString message_;
  QString command_;
};
