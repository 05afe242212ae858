/*
 * Builds the GraphQL query for two lists of pull requests and turns a finished run's exit status
 * and output into either those lists or a reason for failure. outcomeOf looks at the exit status
 * before it reads any JSON, then pullRequestsAt walks to each list and parseNode converts its
 * elements. The keys looked up here are the field names written in the query, so the two must
 * change together. Nothing is kept between calls.
 */
#include "Services/PullRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace PullRequests {

QByteArray queryArgument() {
  // The search type ISSUE covers issues and pull requests alike, so the inline fragment picks the
  // fields for pull requests only, and another hit arrives as an empty object. Each list holds ten
  // entries at most.
  return QByteArrayLiteral(
      "query=query {\n"
      "  viewer {\n"
      "    pullRequests(states: OPEN, first: 10, orderBy: {field: UPDATED_AT, direction: DESC}) "
      "{\n"
      "      nodes { ...pr }\n"
      "    }\n"
      "  }\n"
      "  search(query: \"is:open is:pr review-requested:@me archived:false\", type: ISSUE, "
      "first: 10) {\n"
      "    nodes { ... on PullRequest { ...pr } }\n"
      "  }\n"
      "}\n"
      "fragment pr on PullRequest {\n"
      "  number title url isDraft reviewDecision\n"
      "  repository { nameWithOwner }\n"
      "  commits(last: 1) { nodes { commit { statusCheckRollup { state } } } }\n"
      "}");
}

PullRequest::Checks checksFrom(const QString& state) {
  if (state == u"SUCCESS") return PullRequest::Checks::passing;
  if (state == u"FAILURE" || state == u"ERROR") return PullRequest::Checks::failing;
  if (state == u"PENDING" || state == u"EXPECTED") return PullRequest::Checks::pending;
  // A missing or null state reaches this function as an empty string and ends here, as does a word
  // not listed above.
  return PullRequest::Checks::none;
}

PullRequest::Review reviewFrom(const QString& decision) {
  if (decision == u"APPROVED") return PullRequest::Review::approved;
  if (decision == u"CHANGES_REQUESTED") return PullRequest::Review::changesRequested;
  if (decision == u"REVIEW_REQUIRED") return PullRequest::Review::required;
  return PullRequest::Review::none;
}

std::optional<PullRequest> parseNode(const QJsonObject& node) {
  const QJsonValue number = node.value(u"number");
  const QJsonValue title = node.value(u"title");
  const QJsonValue url = node.value(u"url");
  // A missing key gives an undefined value, which fails these type tests, so an empty node stops
  // here.
  if (!number.isDouble() || !title.isString() || !url.isString()) return std::nullopt;
  const double n = number.toDouble();
  // JSON numbers arrive as doubles: 12.5 is refused because its floor is 12, and the bound of 2e9
  // lies below the largest int, 2147483647, so the cast below cannot overflow.
  if (std::floor(n) != n || std::abs(n) > 2e9) return std::nullopt;
  const QUrl parsed(url.toString(), QUrl::StrictMode);
  if (!parsed.isValid() || url.toString().isEmpty()) return std::nullopt;

  PullRequest pr;
  pr.number = int(n);
  pr.title = title.toString();
  pr.url = parsed;
  // A missing step in such a chain becomes an empty object, so the result is an empty string and
  // the node is still accepted.
  pr.repository = node.value(u"repository").toObject().value(u"nameWithOwner").toString();
  pr.isDraft = node.value(u"isDraft").toBool(false);
  const QJsonArray commits = node.value(u"commits").toObject().value(u"nodes").toArray();
  // The query asks for the last commit alone, so the first element is the newest. Without commits,
  // checks keeps its default of none.
  if (!commits.isEmpty()) {
    const QJsonValue state = commits.first()
                                 .toObject()
                                 .value(u"commit")
                                 .toObject()
                                 .value(u"statusCheckRollup")
                                 .toObject()
                                 .value(u"state");
    pr.checks = checksFrom(state.toString());
  }
  pr.review = reviewFrom(node.value(u"reviewDecision").toString());
  return pr;
}

namespace {

// The nodes of `path` inside `data`; empty when any step is missing or of another type,
// also when one element of the array is not an object.
QList<PullRequest> pullRequestsAt(const QJsonObject& data,
                                  std::initializer_list<const char*> path) {
  QJsonObject at = data;
  for (const char* key : path) {
    const QJsonValue next = at.value(QLatin1String(key));
    if (!next.isObject()) return {};
    at = next.toObject();
  }
  const QJsonValue nodes = at.value(u"nodes");
  if (!nodes.isArray()) return {};
  const QJsonArray array = nodes.toArray();
  // This runs before any parsing because one element that is not an object empties the whole list,
  // while an object that parseNode refuses is merely left out: a good node, {} and a good node
  // give two results, a good node and null give none.
  for (const QJsonValue& node : array)
    if (!node.isObject()) return {};
  QList<PullRequest> result;
  for (const QJsonValue& node : array)
    if (auto pr = parseNode(node.toObject())) result << *pr;
  return result;
}

}  // namespace

Outcome outcomeOf(int exitStatus, const QByteArray& standardOutput,
                  const QByteArray& standardError) {
  if (exitStatus != 0) {
    // Lower case lets the two phrases match however the message is capitalised.
    const QString error = QString::fromUtf8(standardError).toLower();
    if (error.contains(u"auth login") || error.contains(u"not logged")) return Failure::signedOut;
    return Failure::failed;
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(standardOutput, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return Failure::failed;
  const QJsonValue data = document.object().value(u"data");
  if (!data.isObject()) return Failure::failed;
  // A list that cannot be found comes back empty and does not turn the outcome into a failure.
  return Lists{pullRequestsAt(data.toObject(), {"viewer", "pullRequests"}),
               pullRequestsAt(data.toObject(), {"search"})};
}

}  // namespace PullRequests
