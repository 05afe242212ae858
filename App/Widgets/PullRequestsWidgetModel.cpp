/*
 * Turns the pull-request service's state and its two lists into list rows plus three strings:
 * content, message and command. The service's signals run rebuild(), which replaces the rows first
 * and then compares each string with its cached copy, signalling only real differences. The public
 * getters work from the service and rows_ each time they are called; the cached strings serve only
 * that comparison. Calls in the other direction are few: appear() asks the service to refresh, and
 * open() hands a row's address to the desktop.
 */
#include "Widgets/PullRequestsWidgetModel.h"

#include <QSet>

#include "Platform/UrlOpener.h"
#include "Design/WidgetColors.h"

using State = PullRequestsPort::State;

PullRequestsWidgetModel::PullRequestsWidgetModel(PullRequestsPort& service, QObject* parent)
    : QAbstractListModel(parent), service_(service) {
  // One refresh may raise several of these signals. Each runs the same full rebuild, and its
  // comparisons keep a repeat silent when nothing differs.
  connect(&service_, &PullRequestsPort::stateChanged, this, &PullRequestsWidgetModel::rebuild);
  connect(&service_, &PullRequestsPort::mineChanged, this, &PullRequestsWidgetModel::rebuild);
  connect(&service_, &PullRequestsPort::reviewRequestedChanged, this,
          &PullRequestsWidgetModel::rebuild);
  // The service may already hold data, so the first fill does not wait for a signal.
  rebuild();
}

QColor PullRequestsWidgetModel::tint() const { return WidgetColors::pullRequestsTint(); }

void PullRequestsWidgetModel::rebuild() {
  QList<Row> rows;
  if (service_.state() == State::ready) {
    // Shared by both loops, so the first sighting of an id wins and repeats within one list go
    // too. Requests A, B and own B, C give A and B to review, then C as the user's own.
    QSet<QString> ids;
    for (const PullRequest& pr : service_.reviewRequested()) {
      if (ids.contains(pr.id())) continue;
      ids.insert(pr.id());
      rows << Row{pr, true};
    }
    for (const PullRequest& pr : service_.mine()) {
      if (ids.contains(pr.id())) continue;
      ids.insert(pr.id());
      rows << Row{pr, false};
    }
  }
  // The size test comes first because the loop indexes both lists with the same i; the loop stops
  // at the first difference. toReview is compared as well, since an unchanged pull request can
  // move from one list to the other.
  bool same = rows.size() == rows_.size();
  for (qsizetype i = 0; same && i < rows.size(); ++i)
    same = rows[i].pr == rows_[i].pr && rows[i].toReview == rows_[i].toReview;
  if (!same) {
    // A reset makes attached views discard their rows and build them again, hence the comparison
    // before it.
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }
  // Must follow the update of rows_: content() tells "empty" from "list" by it, and would
  // otherwise answer for the old rows.
  const QString content = this->content();
  if (content != content_) {
    content_ = content;
    Q_EMIT contentChanged();
  }
  const QString message = this->message();
  if (message != message_) {
    message_ = message;
    Q_EMIT messageChanged();
  }
  const QString command = this->command();
  if (command != command_) {
    command_ = command;
    Q_EMIT commandChanged();
  }
}

QString PullRequestsWidgetModel::content() const {
  switch (service_.state()) {
    case State::loading:
      return QStringLiteral("loading");
    case State::ghMissing:
    case State::signedOut:
      return QStringLiteral("hint");
    case State::failed:
      return QStringLiteral("failed");
    case State::ready:
      break;
  }
  return rows_.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QString PullRequestsWidgetModel::message() const {
  switch (service_.state()) {
    case State::loading:
      return tr("Loading…");
    case State::ghMissing:
      return tr("Install the GitHub CLI to see your PRs:");
    case State::signedOut:
      return tr("Sign in to GitHub in a terminal:");
    case State::failed:
      return tr("Cannot load pull requests.");
    case State::ready:
      break;
  }
  // Also returned while rows exist, so content, not this text, has to decide what is drawn.
  return tr("No open pull requests");
}

QString PullRequestsWidgetModel::command() const {
  switch (service_.state()) {
    case State::ghMissing:
      return QStringLiteral("sudo apt install gh");
    case State::signedOut:
      return QStringLiteral("gh auth login");
    default:
      return {};
  }
}

QString PullRequestsWidgetModel::subtitle(const PullRequest& pr, bool toReview) {
  // "octo/app" gives "app", and so does "octo/app/" because empty parts are skipped. A string with
  // no parts at all is used whole.
  const QStringList pieces = pr.repository.split(u'/', Qt::SkipEmptyParts);
  const QString name = pieces.isEmpty() ? pr.repository : pieces.last();
  const QString first = name + QStringLiteral(" #") + QString::number(pr.number);
  // The first match wins: a review request hides the draft mark, and a draft hides its review
  // result. With no match the line is just "app #12".
  QString label;
  if (toReview)
    label = tr("Review requested");
  else if (pr.isDraft)
    label = tr("Draft");
  else if (pr.review == PullRequest::Review::approved)
    label = tr("Approved");
  else if (pr.review == PullRequest::Review::changesRequested)
    label = tr("Changes requested");
  return label.isEmpty() ? first : first + QStringLiteral(" \u00B7 ") + label;
}

QColor PullRequestsWidgetModel::subtitleColor(const PullRequest& pr, bool toReview) {
  // Tested first, as in subtitle(), so a row waiting for the user's review keeps the widget's tint
  // whatever its review result.
  if (toReview) return WidgetColors::pullRequestsTint();
  if (pr.review == PullRequest::Review::approved) return WidgetColors::systemGreen(0.9);
  if (pr.review == PullRequest::Review::changesRequested) return WidgetColors::systemOrange(0.9);
  return WidgetColors::tertiary();
}

QColor PullRequestsWidgetModel::dotColor(PullRequest::Checks checks) {
  switch (checks) {
    case PullRequest::Checks::passing:
      return WidgetColors::systemGreen();
    case PullRequest::Checks::failing:
      return WidgetColors::systemRed();
    case PullRequest::Checks::pending:
      return WidgetColors::systemYellow();
    case PullRequest::Checks::none:
      break;
  }
  return WidgetColors::quaternary();
}

int PullRequestsWidgetModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is itself a row, and rows of a flat list have no children.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PullRequestsWidgetModel::data(const QModelIndex& index, int role) const {
  // Rejects indexes that are out of range, nested or from another model, which keeps the rows_
  // access below within bounds.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const Row& row = rows_[index.row()];
  switch (role) {
    case TitleRole:
      return row.pr.title;
    case SubtitleRole:
      return subtitle(row.pr, row.toReview);
    case SubtitleColorRole:
      return subtitleColor(row.pr, row.toReview);
    case DotColorRole:
      return dotColor(row.pr.checks);
    case ToReviewRole:
      return row.toReview;
    default:
      return {};
  }
}

QHash<int, QByteArray> PullRequestsWidgetModel::roleNames() const {
  return {{TitleRole, "title"},
          {SubtitleRole, "subtitle"},
          {SubtitleColorRole, "subtitleColor"},
          {DotColorRole, "dotColor"},
          {ToReviewRole, "toReview"}};
}

// Nothing is rebuilt here; whatever the refresh changes comes back through the connected signals.
void PullRequestsWidgetModel::appear() { service_.refresh(false); }

void PullRequestsWidgetModel::open(int row) {
  // The row number comes from the view and may no longer exist after a rebuild.
  if (row < 0 || row >= rows_.size()) return;
  const QUrl& url = rows_[row].pr.url;
  // The address comes from the network: only web pages are handed to the desktop.
  if (url.scheme() != u"https" && url.scheme() != u"http") return;
  UrlOpener::shared().open(url);
}
