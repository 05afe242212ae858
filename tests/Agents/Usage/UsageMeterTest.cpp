/*
 * Pins down when two usage meters count as the same, and at which percentages the severity
 * changes.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "Agents/Usage/UsageMeter.h"

namespace {

TEST(UsageMeter, IdentityIsAgentAndLabelWhileEqualityCoversEveryField) {
  UsageMeter a{AgentKind::codex, "5-hour", 12.5, QDateTime::fromSecsSinceEpoch(1000), "normal", {}};
  UsageMeter b = a;
  // Only the reset time differs, which leaves the id alone but breaks equality.
  b.resetsAt = QDateTime::fromSecsSinceEpoch(2000);
  EXPECT_EQ(a.id(), "codex:5-hour");
  EXPECT_EQ(a.id(), b.id());
  EXPECT_NE(a, b);

  UsageMeter noReset = a;
  noReset.resetsAt.reset();
  UsageMeter asText = a;
  asText.text = "$0.00";
  EXPECT_NE(a, noReset);
  EXPECT_NE(a, asText);
  // Equal moments in different zones are the same reset time.
  UsageMeter shifted = a;
  shifted.resetsAt = a.resetsAt->toOffsetFromUtc(3600);
  EXPECT_EQ(a, shifted);
  EXPECT_EQ(qHash(a), qHash(shifted));
  // Five go in and four stay, because shifted is equal to a and has the same hash.
  EXPECT_EQ((QSet<UsageMeter>{a, b, noReset, asText, shifted}.size()), 4);
}

// Each threshold belongs to the higher level, and values above 100 stay critical.
TEST(UsageMeter, SeverityThresholds) {
  EXPECT_EQ(usageSeverity(74.9), "normal");
  EXPECT_EQ(usageSeverity(75), "warning");
  EXPECT_EQ(usageSeverity(89.99), "warning");
  EXPECT_EQ(usageSeverity(90), "critical");
  EXPECT_EQ(usageSeverity(130), "critical");
}

}  // namespace
