/*
 * Checks the list model behind the pull requests widget against a fake service that holds whatever
 * state and lists a test gives it. The tests read the model straight after set(), without running
 * an event loop, so the model has to follow the signals within that call. The subtitle and its
 * colour come from static functions and are checked without a service.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "Platform/UrlOpener.h"
#include "Widgets/PullRequestsWidgetModel.h"
#include "Design/WidgetColors.h"

namespace {

using State = PullRequestsPort::State;

struct FakePullRequests : PullRequestsPort {
  State state_ = State::loading;
  QList<PullRequest> mine_, review_;
  int refreshes = 0;
  void start() override {}
  void refresh(bool force) override {
    // The widget must ask without force, which leaves the service free to throttle it.
    EXPECT_FALSE(force);
    ++refreshes;
  }
  State state() const override { return state_; }
  const QList<PullRequest>& mine() const override { return mine_; }
  const QList<PullRequest>& reviewRequested() const override { return review_; }
  // The lists are taken by value, so a test can pass the fake's own lists back in. All members are
  // assigned before the first signal, so a slot never sees a new list with the old state.
  void set(State s, QList<PullRequest> mine, QList<PullRequest> review) {
    state_ = s;
    mine_ = std::move(mine);
    review_ = std::move(review);
    Q_EMIT mineChanged();
    Q_EMIT reviewRequestedChanged();
    Q_EMIT stateChanged();
  }
};

// The number fixes the title and address, so two calls with the same number give the same pull
// request.
PullRequest pr(int number, QString repository = QStringLiteral("o/app")) {
  PullRequest p;
  p.number = number;
  p.title = QStringLiteral("PR %1").arg(number);
  p.url = QUrl(QStringLiteral("https://github.com/o/app/pull/%1").arg(number));
  p.repository = std::move(repository);
  return p;
}

}  // namespace

TEST(PullRequestsWidget, ListsReviewRequestsFirstAndMergesByIdOnlyWhenReady) {
  FakePullRequests service;
  PullRequestsWidgetModel model(service);
  QAbstractItemModelTester tester(&model);
  EXPECT_EQ(model.content(), "loading");
  EXPECT_EQ(model.message(), "Loading…");

  PullRequest mineCopy = pr(2);
  mineCopy.review = PullRequest::Review::approved;  // differs in a field, same id
  // Review requests 2 and 3 come first, then the viewer's own without the 2 already listed: the
  // rows are 2, 3, 1.
  service.set(State::ready, {pr(1), mineCopy}, {pr(2), pr(3)});
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.content(), "list");
  EXPECT_EQ(model.rows()[0].pr.number, 2);
  EXPECT_TRUE(model.rows()[0].toReview);
  EXPECT_EQ(model.rows()[2].pr.number, 1);
  EXPECT_FALSE(model.rows()[2].toReview);

  // The service still holds its lists after a failure, but the model shows no rows.
  service.set(State::failed, service.mine_, service.review_);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.content(), "failed");
  EXPECT_EQ(model.message(), "Cannot load pull requests.");

  service.set(State::ghMissing, {}, {});
  EXPECT_EQ(model.content(), "hint");
  EXPECT_EQ(model.command(), "sudo apt install gh");
  service.set(State::signedOut, {}, {});
  EXPECT_EQ(model.command(), "gh auth login");
  service.set(State::ready, {}, {});
  EXPECT_EQ(model.content(), "empty");
  EXPECT_EQ(model.message(), "No open pull requests");

  model.appear();
  // The one refresh comes from appear(); neither building the model nor the state changes above
  // asked for any.
  EXPECT_EQ(service.refreshes, 1);
}

TEST(PullRequestsWidget, SubtitleLabelAndColour) {
  using M = PullRequestsWidgetModel;
  PullRequest draft = pr(5);
  draft.isDraft = true;
  draft.review = PullRequest::Review::approved;
  // A requested review hides the draft mark. Among the viewer's own, Draft wins over the approval
  // in the text, while the colour still shows the approval.
  EXPECT_EQ(M::subtitle(draft, true), "app #5 · Review requested");
  EXPECT_EQ(M::subtitleColor(draft, true), WidgetColors::pullRequestsTint());
  EXPECT_EQ(M::subtitle(draft, false), "app #5 · Draft");
  EXPECT_EQ(M::subtitleColor(draft, false), WidgetColors::systemGreen(0.9));
  PullRequest plain = pr(6, QStringLiteral("solo"));
  plain.review = PullRequest::Review::required;
  // A name without a slash is used whole, and a review still required adds no text to one's own
  // pull request.
  EXPECT_EQ(M::subtitle(plain, false), "solo #6");
  EXPECT_EQ(M::subtitleColor(plain, false), WidgetColors::tertiary());
  EXPECT_EQ(M::subtitle(pr(8, QString()), false), " #8");
  PullRequest changes = pr(9);
  changes.review = PullRequest::Review::changesRequested;
  EXPECT_EQ(M::subtitle(changes, false), "app #9 · Changes requested");
}

TEST(PullRequestsWidget, OpensOnlyWebAddresses) {
  FakePullRequests service;
  PullRequestsWidgetModel model(service);
  PullRequest bad = pr(1);
  bad.url = QUrl(QStringLiteral("file:///etc/passwd"));
  service.set(State::ready, {bad, pr(2)}, {});
  FakeUrlOpener opener;
  UrlOpener::setShared(&opener);
  model.open(0);
  model.open(1);
  // There are only two rows, so index 7 is out of range and must be ignored.
  model.open(7);
  // Reset before the assertion, which may return early: `opener` is a local and must not stay
  // shared after the test.
  UrlOpener::setShared(nullptr);
  ASSERT_EQ(opener.opened.size(), 1);
  EXPECT_EQ(opener.opened[0], pr(2).url);
}
