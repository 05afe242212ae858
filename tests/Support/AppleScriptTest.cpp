/*
 * Runs scripts against a fake host and checks which outcomes become a result, which are logged,
 * and that two scripts never overlap. A test installs the host, calls AppleScript::run, then looks
 * at the result, the captured log or the host's event list. Compiling and executing both write
 * into that one list, so its order is the order of the calls. The host is set through a static
 * call and stays in place until TearDown removes it.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "Harness/LogCapture.h"
#include "Support/AppleScript.h"

namespace {

using Outcome = std::variant<AppleScriptDescriptor, AppleScriptError>;

// Answers each source with a fixed outcome ("uncompilable" makes no script) and records
// what it was asked, in order. A source named "hold" blocks in execute until released.
class FakeHost : public AppleScriptHost {
 public:
  explicit FakeHost(Outcome outcome) : outcome_(std::move(outcome)) {}

  bool isAvailable() const override { return true; }

  // The entry is recorded before the nullptr return, so a source that makes no script still shows
  // up as compiled. The script keeps a reference to this host and must not outlive it.
  std::unique_ptr<Script> compile(const QString& source) override {
    record("compile " + source.toStdString());
    if (source == QLatin1String("uncompilable")) return nullptr;
    return std::make_unique<FakeScript>(*this, source);
  }

  std::vector<std::string> events() {
    std::lock_guard guard(mutex_);
    return events_;
  }
  // Also true at once when the event was recorded before the call; false only after the whole
  // timeout. The wait gives up the mutex, so record can add entries meanwhile.
  bool waitFor(const std::string& event, std::chrono::milliseconds timeout) {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, timeout, [&] {
      return std::find(events_.begin(), events_.end(), event) != events_.end();
    });
  }
  // The flag stays set, so a later "hold" runs straight through. Held scripts and waitFor callers
  // share one condition variable, hence notify_all.
  void release() {
    std::lock_guard guard(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  class FakeScript : public Script {
   public:
    FakeScript(FakeHost& host, QString source) : host_(host), source_(std::move(source)) {}
    Outcome execute() override {
      const std::string name = source_.toStdString();
      host_.record("begin " + name);
      if (source_ == QLatin1String("hold")) {
        // record locks the same non-recursive mutex, so this lock must begin after "begin" is
        // recorded and end with the block, before "end" is.
        std::unique_lock guard(host_.mutex_);
        host_.changed_.wait(guard, [this] { return host_.released_; });
      }
      host_.record("end " + name);
      return host_.outcome_;
    }

   private:
    FakeHost& host_;
    QString source_;
  };

  void record(std::string event) {
    std::lock_guard guard(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  const Outcome outcome_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;  // guarded by mutex_
  bool released_ = false;            // guarded by mutex_
};

class AppleScriptTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeHost> install(Outcome outcome) {
    auto host = std::make_shared<FakeHost>(std::move(outcome));
    AppleScript::setHost(host);
    return host;
  }
  // A fake left installed would answer isAvailable with true and break the test below that expects
  // no host.
  void TearDown() override { AppleScript::setHost(nullptr); }
};

TEST_F(AppleScriptTest, LinuxHasNoHostAndRunsNothing) {
  EXPECT_FALSE(AppleScriptHost::system()->isAvailable());
  EXPECT_FALSE(AppleScript::isAvailable());
  LogCapture log;
  EXPECT_EQ(AppleScript::run(R"(tell application "Music" to get name)"), std::nullopt);
  EXPECT_TRUE(log.lines().isEmpty());
}

struct RunCase {
  const char* name;
  const char* source;
  Outcome outcome;
  std::optional<QString> result;
  QStringList log;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class AppleScriptRunTest : public AppleScriptTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(AppleScriptRunTest, GivesTheResultOrNothingAndLogsOnlyRealErrors) {
  const RunCase& c = GetParam();
  install(c.outcome);
  LogCapture log;
  const auto result = AppleScript::run(QString::fromUtf8(c.source));
  // Presence is compared first and the values only when both exist, so a mismatch fails the test
  // and never reads an empty optional.
  EXPECT_EQ(result.has_value(), c.result.has_value());
  if (result && c.result) {
    EXPECT_EQ(result->stringValue, *c.result);
  }
  EXPECT_EQ(log.lines(), c.log);
}

// The errors -1728 and -1743 both give no result, but only -1728 stays out of the log; an error
// with no number is logged too. In the last case the "ok" outcome is never reached, because
// compile returns nullptr.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AppleScriptRunTest,
    ::testing::Values(
        RunCase{"Success", "return \"ok\"", AppleScriptDescriptor{"ok"}, QString("ok"), {}},
        RunCase{"NoSuchObjectIsSilent",
                "get x",
                AppleScriptError{-1728, "Can't get x."},
                std::nullopt,
                {}},
        RunCase{"OtherErrorIsLogged",
                "get x",
                AppleScriptError{-1743, "Not authorized."},
                std::nullopt,
                {"Tamberlyn AppleScript error: Not authorized."}},
        RunCase{"ErrorWithoutNumberIsLogged",
                "get x",
                AppleScriptError{std::nullopt, "Odd."},
                std::nullopt,
                {"Tamberlyn AppleScript error: Odd."}},
        RunCase{"ScriptThatCannotBeMade",
                "uncompilable",
                AppleScriptDescriptor{"ok"},
                std::nullopt,
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppleScriptTest, ASecondScriptWaitsForTheFirstToFinish) {
  auto host = install(AppleScriptDescriptor{"ok"});
  auto first = std::async(std::launch::async, [] { return AppleScript::run("hold"); });
  // The first script must be inside execute before the second thread starts, or "next" could run
  // first.
  ASSERT_TRUE(host->waitFor("begin hold", std::chrono::seconds(10)));
  auto second = std::async(std::launch::async, [] { return AppleScript::run("next"); });
  // Not even compiling may start while the first script runs.
  EXPECT_FALSE(host->waitFor("compile next", std::chrono::milliseconds(200)));
  // Needs to come before first.get(), which would otherwise wait forever for the held script.
  host->release();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(host->events(), (std::vector<std::string>{"compile hold", "begin hold", "end hold",
                                                      "compile next", "begin next", "end next"}));
}

}  // namespace
