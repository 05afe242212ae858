// Requests far larger than any card through the real bridge into the real application on a
// private X server with a compositor: a one-line command of 1 MB and a question with 5,000
// options. The island draws the card at once (the command cut short, the options built only
// as they scroll into view), the socket keeps answering while it does, answering works, and
// the process stays within a stated memory bound. Plans of very many tiny blocks the same: the
// card lays out the first blocks and shows the rest as plain text.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <memory>
#include <nlohmann/json.hpp>

#include "Harness/DesktopTest.h"
#include "Harness/ServingProbe.h"

namespace {

using nlohmann::json;

// The sanitised build's own share included; the card itself adds a few MB at most (before,
// the option list alone took 1 GB).
constexpr qint64 kResidentLimitMb = 1536;

// The label of a question card's first option, in screen coordinates.
const QPoint kOversizedFirstOption(480, 150);
// The session row's title line, with the agent's mark at its left; and the tab switcher's
// Home button above the list.
const QPoint kRowTitle(600, 65);
const QPoint kRowMark(443, 65);
const QRect kHomeButton(412, 2, 48, 32);

// The Claude Code mark's orange, against the island's greys and black.
bool isMarkOrange(const QColor& color) {
  return color.red() >= 150 && color.red() - color.blue() >= 70 && color.green() < color.red();
}

int markPixelsIn(const QImage& screen, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += isMarkOrange(screen.pixelColor(x, y));
  }
  return count;
}

class OversizedDecisionDesktop : public DesktopTest {
 protected:
  void SetUp() override { startApplication(); }

  void TearDown() override {
    if (bridge && bridge->state() != QProcess::NotRunning) {
      bridge->kill();
      bridge->waitForFinished(10000);
    }
  }

  std::string socketPath() const {
    return (bench.applicationSupportDir() + "/zizodu.sock").toStdString();
  }

  // Sends the permission request through the bridge as Claude Code does and waits until the
  // island shows it open.
  void ask(const json& fields) {
    json event = {{"hook_event_name", "PermissionRequest"}, {"session_id", "big"}, {"cwd", "/tmp"}};
    event.update(fields);
    bridge = startBridge(QByteArray::fromStdString(event.dump()));
    ASSERT_TRUE(bridge);
    // A tall card takes the island down past y 400.
    ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}, {{720, 600}, kBelow}}))
        << keep("oversized-not-open");
  }

  std::string reply() {
    EXPECT_TRUE(bridge->waitForFinished(kWait)) << "the bridge still waits";
    EXPECT_EQ(bridge->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bridge->exitCode(), 0);
    return bridge->readAllStandardOutput().trimmed().toStdString();
  }

  // The card's Allow button: the lowest white pill at the card's right end, which sits lower
  // than on a short card as the command's detail takes several lines; null until drawn.
  QPoint allowButton() const {
    const QImage screen = bench.grabScreen();
    for (int y = 600; y > 40 && !screen.isNull(); --y) {
      int white = 0;
      for (int x = 950; x <= 1000; ++x) white += screen.pixelColor(x, y).lightness() >= 245;
      if (white >= 20) return {975, y - 8};
    }
    return {};
  }

  // Every request to the socket answered while the card was drawn and answered (before, the
  // island held the main thread for about 40 s, past the probe's time-out); then the memory
  // bound.
  void expectServedAndBounded(const ServingProbe& probe) {
    EXPECT_TRUE(probe.answeredAll());
    RecordProperty("probe", probe.summary());
    const qint64 resident = residentMegabytes(pid_t(bench.applicationPid()));
    EXPECT_GT(resident, 0);
    EXPECT_LT(resident, kResidentLimitMb);
  }

  // A point on the label of an option row now on screen, found by the radio circle at its
  // left: after scrolling, a fixed point may fall in the gap between two rows.
  QPoint optionOnScreen() const {
    const QImage screen = bench.grabScreen();
    for (int y = 100; y < 340 && !screen.isNull(); ++y) {
      for (int x = 436; x <= 456; ++x) {
        if (screen.pixelColor(x, y).lightness() >= 90) return {480, y + 5};
      }
    }
    return {};
  }

  std::unique_ptr<QProcess> bridge;
};

TEST_F(OversizedDecisionDesktop, AOneMegabyteCommandIsDrawnCutAndAllowed) {
  std::string command = "printf '%s\\n' ";
  while (command.size() < 1024 * 1024) command += "argument-" + std::to_string(command.size()) + " ";
  ServingProbe probe(socketPath());
  ask({{"tool_name", "Bash"}, {"tool_input", {{"command", command}}}});
  ASSERT_TRUE(waitUntil([&] { return !allowButton().isNull(); }, kWait))
      << keep("oversized-command");
  // Looked for again once the card has come to rest: while the island opens it still moves.
  ASSERT_TRUE(waitForStill(QRect(900, 40, 140, 560))) << keep("oversized-command-moving");
  const QPoint allow = allowButton();
  ASSERT_FALSE(allow.isNull()) << keep("oversized-command");
  keep("oversized-command");
  ASSERT_TRUE(bench.click(allow));
  EXPECT_EQ(reply(), R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},)"
                     R"("hookEventName":"PermissionRequest"}})");
  probe.stop();
  expectServedAndBounded(probe);
}

// 5,000 options: the card shows the first ones at once and builds the rest only as they scroll
// into view; an option far down the list answers with one click, and the reply carries the
// question's input unchanged with the answer added.
TEST_F(OversizedDecisionDesktop, AQuestionWithFiveThousandOptionsScrollsAndAnswers) {
  json options = json::array();
  for (int i = 1; i <= 5000; ++i) {
    options.push_back({{"label", "Option " + std::to_string(i)},
                       {"description", "What option " + std::to_string(i) + " does"}});
  }
  const json input = {{"questions",
                       {{{"question", "Which one?"},
                         {"header", "Pick"},
                         {"multiSelect", false},
                         {"options", options}}}}};
  ServingProbe probe(socketPath());
  ask({{"tool_name", "AskUserQuestion"}, {"tool_input", input}});
  ASSERT_TRUE(waitForLightAt(kOversizedFirstOption, 150)) << keep("many-options");
  keep("many-options");
  ASSERT_GT(markPixelsIn(bench.grabScreen(), QRect(kRowMark - QPoint(8, 8), QSize(16, 16))), 0)
      << keep("many-options-no-mark");
  // The wheel over the row's title scrolls the agents list: the row's mark leaves with it, and
  // nothing of it is left drawn above the list, over the Home button (the software renderer
  // drew a shape scrolled wholly out of a clipping list, and never painted over it).
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(bench.click(kRowTitle, 5));
  ASSERT_TRUE(waitUntil([&] { return !isMarkOrange(bench.grabScreen().pixelColor(kRowMark)); },
                        kWait))
      << keep("agents-list-not-scrolled");
  ASSERT_TRUE(waitForStill(QRect(400, 0, 640, 440))) << keep("agents-list-never-still");
  EXPECT_EQ(markPixelsIn(bench.grabScreen(), kHomeButton), 0) << keep("mark-over-home");
  // The wheel over the option list scrolls it well past the first screenful.
  ASSERT_TRUE(bench.movePointer(kOversizedFirstOption));
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(bench.click(kOversizedFirstOption, 5));
  ASSERT_TRUE(waitForStill(QRect(420, 40, 600, 320))) << keep("options-never-still");
  keep("many-options-scrolled");
  const QPoint option = optionOnScreen();
  ASSERT_FALSE(option.isNull()) << keep("no-option-after-scrolling");
  ASSERT_TRUE(bench.click(option));
  const json answer = json::parse(reply());
  const json& updated = answer["hookSpecificOutput"]["decision"]["updatedInput"];
  const std::string chosen = updated["answers"].value("Which one?", "");
  EXPECT_TRUE(chosen.rfind("Option ", 0) == 0) << chosen;
  EXPECT_NE(chosen, "Option 1") << "the list did not scroll";
  EXPECT_EQ(updated["questions"], input["questions"]);
  probe.stop();
  expectServedAndBounded(probe);
}

// Plans that would make thousands of blocks: 100,000 empty headings (8,192 blocks within what a
// card shows) and a list nested a thousand levels deep (1 MB; what a card shows of it is the
// same as of a deeper one). Before, the first held the main thread 1.2 s
// and then in stalls of up to 240 ms, and took 463 MB.
struct HugePlan {
  const char* label;
  std::string (*plan)();  // made when the case runs: some are megabytes
};

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string nestedList(int levels) {
  std::string text;
  for (int level = 0; level < levels; ++level) text += std::string(2 * level, ' ') + "- step\n";
  return text;
}

class HugePlanDesktop : public OversizedDecisionDesktop,
                        public ::testing::WithParamInterface<HugePlan> {};

TEST_P(HugePlanDesktop, IsShownWhileTheSocketAnswers) {
  ServingProbe probe(socketPath());
  const json event = {{"hook_event_name", "PermissionRequest"},
                      {"session_id", "plan"},
                      {"cwd", "/tmp"},
                      {"tool_name", "ExitPlanMode"},
                      {"tool_input", {{"plan", GetParam().plan()}}}};
  bridge = startBridge(QByteArray::fromStdString(event.dump()));
  ASSERT_TRUE(bridge);
  // The island opens with the card, and goes on laying out the rest of the plan.
  ASSERT_TRUE(waitForScreen({{{405, 100}, kIsland}})) << keep("huge-plan-not-open");
  QTest::qWait(3000);
  keep(QStringLiteral("huge-plan-") + QString::fromLatin1(GetParam().label));
  probe.stop();
  expectServedAndBounded(probe);
  EXPECT_EQ(bridge->state(), QProcess::Running) << "the plan still waits for an answer";
}

// A plan of 20 MB and a list nested 4,000 levels deep (16 MB): the card holds only their start
// and says the rest is in the terminal. Before, each held the main thread for seconds, and ten
// plans of 20 MB took about 1 GB.
std::string twentyMegabytes() {
  std::string text;
  for (int step = 1; text.size() < 20'000'000; ++step) {
    text += std::to_string(step) + ". Change `module_" + std::to_string(step) +
            ".cpp` so that **every** caller checks the result\n";
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Plans, HugePlanDesktop,
    ::testing::Values(HugePlan{"EmptyHeadings", [] { return repeated("#\n", 100'000); }},
                      HugePlan{"NestedList", [] { return nestedList(1000); }},
                      HugePlan{"TwentyMegabytes", twentyMegabytes},
                      HugePlan{"NestedFourThousandDeep", [] { return nestedList(4000); }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
