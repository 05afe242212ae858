// The usage readings that run on a timer: the Codex limits reading over a large session-log
// tree (only the newest five logs, and only their tails, may be touched), and the parsing of
// Claude Code's usage text.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "Agents/Usage/ClaudeUsageProbeParse.h"
#include "Agents/Usage/CodexLimits.h"

namespace {

// 200 logs in a dated tree; the five newest are 2 MiB each (only those may be opened), the
// newest holds the event at its end.
class CodexTree {
 public:
  CodexTree() {
    const std::string filler =
        nlohmann::json{{"type", "response_item"},
                       {"payload", {{"type", "message"}, {"content", std::string(2000, 'x')}}}}
            .dump() +
        "\n";
    const std::string event =
        nlohmann::json{{"timestamp", "2027-01-15T08:00:00.000Z"},
                       {"payload",
                        {{"type", "token_count"},
                         {"rate_limits",
                          {{"primary", {{"used_percent", 12.5}, {"window_minutes", 300}}},
                           {"secondary", {{"used_percent", 80}, {"window_minutes", 10080}}}}}}}}
            .dump() +
        "\n";
    std::string body;
    while (body.size() < 2 * 1024 * 1024) body += filler;
    for (int i = 0; i < 200; ++i) {
      const QString folder = dir_.path() + QString::asprintf("/sessions/2027/01/%02d", i % 28 + 1);
      QDir().mkpath(folder);
      QFile file(folder + QString::asprintf("/rollout-%03d.jsonl", i));
      file.open(QIODevice::WriteOnly);
      if (i >= 195)
        file.write(body.data(), qint64(body.size()));
      else
        file.write(filler.data(), qint64(filler.size()));
      if (i == 199) file.write(event.data(), qint64(event.size()));
      file.close();
      file.open(QIODevice::ReadWrite);
      file.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000 + i),
                       QFileDevice::FileModificationTime);
    }
  }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

void BM_CodexLimitsRead(benchmark::State& state) {
  static CodexTree tree;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (auto _ : state) benchmark::DoNotOptimize(CodexLimits::read(tree.path(), now));
}
BENCHMARK(BM_CodexLimitsRead)->Unit(benchmark::kMillisecond);

void BM_ClaudeUsageParse(benchmark::State& state) {
  const QString output = QString::fromUtf8(
      "  Settings:  Status   Config   Usage\n\n"
      "  Current session: 12% used · resets 3pm (Europe/Paris)\n"
      "  Current week (all models): 80% used · resets Jun 14 at 9:59am (Europe/Paris)\n"
      "  Current week (Opus): 90% used · resets Jun 14, 2026 10am (Europe/Paris)\n\n"
      "  Esc to exit\n");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (auto _ : state) benchmark::DoNotOptimize(ClaudeUsageProbe::parse(output, now));
}
BENCHMARK(BM_ClaudeUsageParse)->Unit(benchmark::kMicrosecond);

}  // namespace
