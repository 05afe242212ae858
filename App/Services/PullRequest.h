#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

// One pull request as the GitHub CLI's GraphQL answer describes it, and the reading of that
// answer. Plain values; any thread.
struct PullRequest {
  enum class Checks { passing, failing, pending, none };
  enum class Review { approved, changesRequested, required, none };

  int number = 0;
  QString title;
  QUrl url;
  QString repository;  // "owner/name"; empty when the answer has none
  bool isDraft = false;
  Checks checks = Checks::none;
  Review review = Review::none;

  // The web address as text: the same pull request in both lists has the same id.
  QString id() const { return url.toString(QUrl::FullyEncoded); }
  bool operator==(const PullRequest&) const = default;
};

namespace PullRequests {

// Why a fetch did not give the lists.
enum class Failure { ghMissing, signedOut, failed };

struct Lists {
  QList<PullRequest> mine;
  QList<PullRequest> reviewRequested;
  bool operator==(const Lists&) const = default;
};

using Outcome = std::variant<Lists, Failure>;

// The single argument after "-f": the query with both lists and the fields of each node.
QByteArray queryArgument();

// The pull request of one response node, or nothing when it lacks an integer "number", a
// string "title" or a usable "url" (a search hit that is an issue gives an empty node).
std::optional<PullRequest> parseNode(const QJsonObject& node);

// The outcome of one finished run of `gh`: a non-zero exit is signedOut when the error text
// mentions signing in, failed otherwise; exit 0 needs a JSON object with a "data" object.
Outcome outcomeOf(int exitStatus, const QByteArray& standardOutput,
                  const QByteArray& standardError);

PullRequest::Checks checksFrom(const QString& state);
PullRequest::Review reviewFrom(const QString& decision);

}  // namespace PullRequests
