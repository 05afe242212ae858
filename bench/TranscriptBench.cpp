// Reading the turn state, the last reply and the last prompt from large transcripts. Each
// read costs what its tail costs: the same tail read from a 25 MB and a 200 MB file takes the
// same time, and only a prompt far back pays for the larger tails.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Agents/Sessions/TranscriptReader.h"

using nlohmann::json;

namespace {

constexpr size_t kMB = 1000 * 1000;
constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * 1024;

std::string line(const json& object) { return object.dump() + "\n"; }

std::string text(size_t bytes, const std::string& unit) {
  std::string out;
  while (out.size() < bytes) out += unit;
  return out;
}

std::string userPrompt(const std::string& prompt) {
  return line(
      {{"type", "user"}, {"uuid", "7d1c"}, {"message", {{"role", "user"}, {"content", prompt}}}});
}

json message(const char* role, json content) {
  return json{{"role", role}, {"content", std::move(content)}};
}

json entry(const char* type, json body) {
  return json{{"type", type}, {"message", std::move(body)}};
}

json item(const char* type) { return json{{"type", type}}; }

// One tool round of a working session: a reply, a tool call, its output. No user prompt.
std::string toolRound(int n) {
  static const std::string reply = text(600, "Ich prüfe die Änderungen im Parser. ");
  static const std::string output = text(3000, "src/parser.cc:42: warning: unused variable ");
  const std::string id = "toolu_" + std::to_string(n);

  json said = item("text");
  said["text"] = reply + std::to_string(n);
  json call = item("tool_use");
  call["id"] = id;
  call["name"] = "Bash";
  call["input"] = json{{"command", "make -j8 parser"}};
  json result = item("tool_result");
  result["tool_use_id"] = id;
  result["content"] = output;

  return line(entry("assistant", message("assistant", json::array({said})))) +
         line(entry("assistant", message("assistant", json::array({call})))) +
         line(entry("user", message("user", json::array({result}))));
}

// A Claude Code transcript of about `size` bytes whose last real prompt lies `distance` bytes
// before its end, followed by tool rounds, meta entries and a finished turn.
class Transcript {
 public:
  Transcript(size_t size, size_t distance) : size_(size), distance_(distance) {
    char folder[] = "/tmp/tamberlyn-bench-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    folder_ = folder;
    path_ = folder_ + "/transcript.jsonl";
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path_.c_str(), "w"), fclose);
    if (!file) std::abort();
    auto put = [&](const std::string& chunk) {
      written_ += fwrite(chunk.data(), 1, chunk.size(), file.get());
    };
    int n = 0;
    // The early history: rounds with a prompt now and then.
    while (written_ + distance < size) {
      if (n % 20 == 0) put(userPrompt("Ältere Bitte Nummer " + std::to_string(n)));
      put(toolRound(n++));
    }
    put(userPrompt("Warum schlägt der Parser-Test fehl? 🐛"));
    const size_t promptEnd = written_;
    while (written_ - promptEnd + 64 * kKiB < distance) put(toolRound(n++));
    put(line({{"type", "user"}, {"isMeta", true}, {"message", {{"content", "Caveat: meta"}}}}));
    put(line({{"type", "user"},
              {"isCompactSummary", true},
              {"message", {{"content", "This session is being continued."}}}}));
    put(userPrompt("<system-reminder>The file changed.</system-reminder>"));
    put(toolRound(n++));
    json done = item("text");
    done["text"] = "Fertig: der Test läuft.";
    put(line(entry("assistant", message("assistant", json::array({done})))));
    put(line({{"type", "system"}, {"subtype", "stop_hook_summary"}}));
  }
  ~Transcript() {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  QString path() const { return QString::fromStdString(path_); }
  size_t size() const { return written_; }
  bool matches(size_t size, size_t distance) const {
    return size == size_ && distance == distance_;
  }

 private:
  size_t size_, distance_;
  size_t written_ = 0;
  std::string folder_, path_;
};

// Google Benchmark calls each function several times; one file at a time is kept, and the
// last is deleted when the program ends.
const Transcript& transcript(size_t size, size_t distance) {
  static std::unique_ptr<Transcript> current;
  if (!current || !current->matches(size, distance)) {
    current.reset();
    current = std::make_unique<Transcript>(size, distance);
  }
  return *current;
}

void label(benchmark::State& state, const Transcript& file) {
  state.counters["file_MB"] = double(file.size()) / kMB;
}

void BM_TurnIsOver(benchmark::State& state) {
  const Transcript& file = transcript(size_t(state.range(0)) * kMB, 20 * kMiB);
  for (auto _ : state) {
    bool over = TranscriptReader::turnIsOver(AgentKind::claude, file.path());
    if (!over) state.SkipWithError("the turn should be over");
    benchmark::DoNotOptimize(over);
  }
  label(state, file);
  state.SetBytesProcessed(state.iterations() * TranscriptReader::kTurnTailBytes);
}

void BM_LastAssistantMessage(benchmark::State& state) {
  const Transcript& file = transcript(size_t(state.range(0)) * kMB, 20 * kMiB);
  for (auto _ : state) {
    auto message = TranscriptReader::lastAssistantMessage(AgentKind::claude, file.path());
    if (!message) state.SkipWithError("no reply found");
    benchmark::DoNotOptimize(message);
  }
  label(state, file);
  state.SetBytesProcessed(state.iterations() * TranscriptReader::kMessageTailBytes);
}

// range(0): file size in MB; range(1): distance of the prompt from the end in KiB.
void BM_LastUserPrompt(benchmark::State& state) {
  const size_t distance = size_t(state.range(1)) * kKiB;
  const Transcript& file = transcript(size_t(state.range(0)) * kMB, distance);
  qint64 tailBytes = 0;  // what the growing tails read until one holds the prompt
  for (const qint64 bytes : TranscriptReader::kPromptTailBytes) {
    tailBytes += bytes;
    if (size_t(bytes) > distance + 64 * kKiB) break;
  }
  for (auto _ : state) {
    auto prompt = TranscriptReader::lastUserPrompt(AgentKind::claude, file.path());
    if (!prompt) state.SkipWithError("no prompt found");
    benchmark::DoNotOptimize(prompt);
  }
  label(state, file);
  state.counters["tails_MiB"] = double(tailBytes) / kMiB;
  state.SetBytesProcessed(state.iterations() * tailBytes);
}

}  // namespace

BENCHMARK(BM_TurnIsOver)->Arg(25)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastAssistantMessage)->Arg(25)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastUserPrompt)
    ->ArgNames({"file_MB", "prompt_KiB"})
    ->Args({25, 100})
    ->Args({200, 100})
    ->Args({25, 3 * 1024})
    ->Args({200, 3 * 1024})
    ->Args({25, 20 * 1024})
    ->Args({200, 20 * 1024})
    ->Unit(benchmark::kMillisecond);
