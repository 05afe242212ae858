/*
 * Checks how TranscriptReader reads agent session logs, which hold one JSON object per line, from
 * the end of the file. Builders in the claude and codex namespaces produce single log lines ending
 * in a newline; a test joins them into a transcript, writes it to a temporary folder and compares
 * what the reader returns. The first tests cover tailObjects, the parsing of a tail cut to a byte
 * limit, and the later ones the answers drawn from it: whether a turn is over, the last reply and
 * the last prompt. Order within a transcript matters, since later entries are expected to override
 * earlier ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Agents/Sessions/TranscriptReader.h"
#include "Harness/TempDir.h"

using nlohmann::json;
#include "Harness/QStringPrinters.h"

namespace {

QString qpath(const std::string& path) { return QString::fromStdString(path); }
// Returns an optional so that EXPECT_EQ compares like with like: a missing result (nullopt) then
// differs from an empty text.
std::optional<QString> optionalText(const char* utf8) { return QString::fromUtf8(utf8); }

// Lines in the shapes Claude Code writes.
namespace claude {

// The keys of `extra` are merged into the top level of the entry, beside "type" and not inside
// "message", and replace keys of the same name. That is where flags such as isMeta go.
std::string user(const std::string& text, json extra = json::object()) {
  json entry = {
      {"type", "user"}, {"uuid", "u-1"}, {"message", {{"role", "user"}, {"content", text}}}};
  entry.update(extra);
  return entry.dump() + "\n";
}

std::string userParts(const std::vector<std::string>& texts) {
  // Starting from an explicit array keeps an empty `texts` as "content":[]; a default json value
  // would be written as null.
  json content = json::array();
  for (const auto& text : texts) content.push_back({{"type", "text"}, {"text", text}});
  return json{{"type", "user"}, {"message", {{"role", "user"}, {"content", content}}}}.dump() +
         "\n";
}

// Tool output is logged under type "user" as well, so the type alone does not tell a prompt from a
// tool result; the content part does.
std::string toolResult(const std::string& output) {
  return json{{"type", "user"},
              {"message",
               {{"role", "user"},
                {"content",
                 {{{"type", "tool_result"}, {"tool_use_id", "toolu_1"}, {"content", output}}}}}}}
             .dump() +
         "\n";
}

std::string assistant(const std::vector<std::string>& texts) {
  json content = json::array();
  for (const auto& text : texts) content.push_back({{"type", "text"}, {"text", text}});
  return json{{"type", "assistant"},
              {"message", {{"role", "assistant"}, {"model", "claude-opus"}, {"content", content}}}}
             .dump() +
         "\n";
}

std::string toolUse(const std::string& command) {
  return json{{"type", "assistant"},
              {"message",
               {{"role", "assistant"},
                {"content",
                 {{{"type", "tool_use"},
                   {"id", "toolu_1"},
                   {"name", "Bash"},
                   {"input", {{"command", command}}}}}}}}}
             .dump() +
         "\n";
}

std::string system(const std::string& subtype) {
  return json{{"type", "system"}, {"subtype", subtype}, {"content", "hook ran"}}.dump() + "\n";
}

}  // namespace claude

// Lines in the shapes of Codex's session log.
namespace codex {

// The outer type is event_msg whatever happened; the kind of event is in the payload's own "type".
std::string event(json payload) {
  return json{
             {"timestamp", "2025-03-07T12:00:00.000Z"}, {"type", "event_msg"}, {"payload", payload}}
             .dump() +
         "\n";
}
std::string taskStarted() {
  return event({{"type", "task_started"}, {"model_context_window", 272000}});
}
// Takes json rather than a string so that a test can pass nullptr and get
// "last_agent_message":null, a task that ended without a message.
std::string taskComplete(json last) {
  return event({{"type", "task_complete"}, {"last_agent_message", last}});
}
std::string aborted() { return event({{"type", "turn_aborted"}, {"reason", "interrupted"}}); }
std::string agentMessage(const std::string& text) {
  return event({{"type", "agent_message"}, {"message", text}});
}
std::string userMessage(const std::string& text) {
  return event({{"type", "user_message"}, {"message", text}, {"images", json::array()}});
}
// Carries the role "user" but is no user_message event. Tests place it after a prompt to show that
// it neither replaces the prompt nor changes the state of the turn.
std::string responseItem() {
  return json{{"type", "response_item"},
              {"payload",
               {{"type", "message"}, {"role", "user"}, {"content", "<environment_context>"}}}}
             .dump() +
         "\n";
}

}  // namespace codex

// A filler line of about `bytes` bytes that decides nothing for any read.
std::string filler(size_t bytes, const std::string& unit = "x") {
  // Whole units are appended, so the text may overshoot `bytes` by up to one unit less a byte, and
  // a multi-byte unit is never split; dump() throws on invalid UTF-8. An empty unit would loop for
  // ever.
  std::string text;
  while (text.size() < bytes) text += unit;
  return json{{"type", "progress"}, {"data", text}}.dump() + "\n";
}

// Filler lines adding up to at least `bytes`.
std::string fillerOf(size_t bytes) {
  std::string out;
  // With this 23-byte unit the text comes to 65,550 bytes and the line to 65,580, so a request for
  // 1 MiB yields 16 lines. The line is built once and repeated, which keeps fixtures of many
  // megabytes cheap.
  const std::string line = filler(64 * 1024, "Fortschritt läuft … ");
  while (out.size() < bytes) out += line;
  return out;
}

class TranscriptReaderTest : public testing::Test {
 protected:
  // A test that needs two transcripts side by side passes a second name, so that the first file
  // stays as it was.
  std::string write(const std::string& contents, const std::string& name = "t.jsonl") {
    return dir.write(name, contents);
  }
  TempDir dir;
};

TEST_F(TranscriptReaderTest, ShortFileIsReadWholeWithItsFirstLine) {
  // The last line has no newline and must still be returned. The file is 23 bytes long, well below
  // the limit of 1000, so nothing is cut and the first line counts too.
  const auto path = write("{\"n\":1}\n{\"n\":2}\n{\"n\":3}");
  const auto objects = TranscriptReader::tailObjects(qpath(path), 1000);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects.front()["n"], 1);
  EXPECT_EQ(objects.back()["n"], 3);
}

TEST_F(TranscriptReaderTest, CutTailDropsItsFirstLineEvenAtALineStart) {
  const auto path = write("{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
  // The tail starts exactly at the start of {"n":2}.
  const auto objects = TranscriptReader::tailObjects(qpath(path), 16);
  // The file has 24 bytes, so a limit of 16 starts at offset 8. The tail's own bytes cannot show
  // whether its first line is whole or the rest of a longer one, so {"n":2} is given up and
  // {"n":3} remains.
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects.front()["n"], 3);
  EXPECT_TRUE(TranscriptReader::tailObjects(qpath(path), 0).empty());
}

TEST_F(TranscriptReaderTest, MalformedLinesAreSkippedOneByOne) {
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is a plain "(" and no continuation byte, so
  // this line is broken although its JSON structure is complete.
  const std::string invalidUtf8 = "{\"type\":\"user\",\"text\":\"\xC3\x28\"}\n";
  const auto path =
      write("{\"n\":1}\n\n[1,2]\nnot json\n" + invalidUtf8 + "\"text\"\n{\"n\":2}\n{\"n\":");
  const auto objects = TranscriptReader::tailObjects(qpath(path), 1 << 20);
  // The array and the bare string are valid JSON but not objects, so they are dropped like the
  // broken lines. The unfinished last line, as seen while an agent is still writing, costs nothing
  // but itself.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["n"], 1);
  EXPECT_EQ(objects[1]["n"], 2);
}

TEST_F(TranscriptReaderTest, MissingFolderAndPipeGiveNothing) {
  EXPECT_TRUE(TranscriptReader::tailObjects(qpath(dir.file("missing.jsonl")), 1024).empty());
  EXPECT_TRUE(TranscriptReader::tailObjects(qpath(dir.path()), 1024).empty());
  // A pipe with no writer would block an ordinary open for good.
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(TranscriptReader::tailObjects(qpath(fifo), 1024).empty());
  // With nothing readable there is no sign of an end, so the answer is false rather than an error.
  EXPECT_FALSE(TranscriptReader::turnIsOver(AgentKind::claude, qpath(fifo)));
}

TEST_F(TranscriptReaderTest, TailCutInsideAMultiByteCharacterStillReads) {
  const std::string body = claude::user("Erkläre die Überprüfung 🙂") +
                           claude::assistant({"Fertig ✓"}) + claude::system("stop_hook_summary");
  // A first line of two-byte characters long enough that every tail starts inside it; one
  // byte of padding in front decides whether the cut falls inside a character.
  for (const std::string pad : {"", "p"}) {
    // The pad forms a short line of its own after the filler. Its one byte moves both cuts by one
    // position within the run of "é".
    const std::string contents = filler(300 * 1024, "é") + pad + "\n" + body;
    const size_t start = contents.size() - 64 * 1024;
    // UTF-8 continuation bytes have the form 10xxxxxx. "é" is C3 A9: A9 & C0 gives 80, a cut
    // inside the character, while C3 & C0 gives C0, a cut at its start, which would prove nothing
    // here.
    if ((static_cast<unsigned char>(contents[start]) & 0xC0) != 0x80) continue;
    const auto path = write(contents);
    EXPECT_TRUE(TranscriptReader::turnIsOver(AgentKind::claude, qpath(path)));
    // The two tail sizes differ by an even number of bytes and both cuts fall in the two-byte run,
    // so if one splits a character the other does too.
    const size_t promptStart = contents.size() - 256 * 1024;
    if ((static_cast<unsigned char>(contents[promptStart]) & 0xC0) != 0x80) {
      ADD_FAILURE() << "the fixture must cut both tails inside a character";
    }
    EXPECT_EQ(TranscriptReader::lastAssistantMessage(AgentKind::claude, qpath(path)),
              optionalText("Fertig ✓"));
    EXPECT_EQ(TranscriptReader::lastUserPrompt(AgentKind::claude, qpath(path)),
              optionalText("Erkläre die Überprüfung 🙂"));
    return;
  }
  // Without this, a fixture in which both paddings were skipped would pass with nothing checked.
  FAIL() << "no padding put the cut inside a character";
}

struct TurnCase {
  // Also becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  AgentKind agent;
  std::string contents;
  bool over;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// TurnCase. Without it a failure would dump the raw bytes of the struct.
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class TurnTable : public testing::TestWithParam<TurnCase> {};

TEST_P(TurnTable, TurnIsOver) {
  TempDir dir;
  const auto path = dir.write("t.jsonl", GetParam().contents);
  EXPECT_EQ(TranscriptReader::turnIsOver(GetParam().agent, qpath(path)), GetParam().over);
}

const std::string kFinishedClaudeTurn =
    claude::user("Fix the login bug") + claude::toolUse("make test") + claude::toolResult("ok") +
    claude::assistant({"Fixed."}) + claude::system("stop_hook_summary");

// The latest decisive entry settles the result: a prompt after stop_hook_summary reopens the turn,
// while an "informational" entry after turn_duration leaves it finished. For Codex, task_started
// after task_complete means running again. The Cursor and Gemini rows use logs that read as
// finished for Claude and Codex, so their false comes from the agent kind and not from the
// contents.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, TurnTable,
    testing::Values(
        TurnCase{"ClaudeFinished", AgentKind::claude, kFinishedClaudeTurn, true},
        TurnCase{"ClaudeOlderTurnDurationUnderOtherSystemEntries", AgentKind::claude,
                 claude::assistant({"Done"}) + claude::system("turn_duration") +
                     claude::system("informational") + "{\"type\":\"system\"}\n" +
                     "{\"summary\":\"x\"}\n",
                 true},
        TurnCase{"ClaudeUserAfterStop", AgentKind::claude,
                 kFinishedClaudeTurn + claude::user("And the logout bug?"), false},
        TurnCase{"ClaudeRunningTool", AgentKind::claude,
                 claude::user("Run the tests") + claude::toolUse("ctest"), false},
        TurnCase{"ClaudeNothingDecisive", AgentKind::claude, filler(100), false},
        TurnCase{"CodexComplete", AgentKind::codex,
                 codex::taskStarted() + codex::agentMessage("Done") + codex::taskComplete("Done"),
                 true},
        TurnCase{"CodexAborted", AgentKind::codex, codex::taskStarted() + codex::aborted(), true},
        TurnCase{"CodexStartedAfterComplete", AgentKind::codex,
                 codex::taskComplete("Done") + codex::taskStarted() + codex::responseItem(), false},
        TurnCase{"CursorNeverReads", AgentKind::cursor, kFinishedClaudeTurn, false},
        TurnCase{"GeminiNeverReads", AgentKind::gemini, codex::taskComplete("x"), false},
        TurnCase{"Empty", AgentKind::claude, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscriptReaderTest, ClaudeLastReplySkipsEntriesWithoutText) {
  const auto path = write(claude::assistant({"Older **reply**"}) + claude::user("next") +
                          claude::assistant({"First part.", "Second\n\n- part"}) +
                          claude::toolUse("git diff") + claude::system("stop_hook_summary"));
  // Going back from the end, the system entry and the tool call hold no reply text, so the
  // two-part entry is the answer. Its parts are joined by a space, and the line breaks and the
  // list dash are folded away.
  EXPECT_EQ(TranscriptReader::lastAssistantMessage(AgentKind::claude, qpath(path)),
            optionalText("First part. Second part"));
  EXPECT_EQ(TranscriptReader::lastAssistantMessage(AgentKind::claude, std::nullopt), std::nullopt);
  // The file does hold a Claude reply; asking for it as another agent must still give nothing.
  EXPECT_EQ(TranscriptReader::lastAssistantMessage(AgentKind::opencode, qpath(path)), std::nullopt);
  EXPECT_EQ(TranscriptReader::lastAssistantMessage(AgentKind::claude, qpath(dir.file("none"))),
            std::nullopt);
}

TEST_F(TranscriptReaderTest, CodexLastReply) {
  // A completed task without a message falls back to the agent message before it.
  const auto path =
      write(codex::agentMessage("Earlier") + codex::taskStarted() +
            codex::agentMessage("Ich habe die `Tests` repariert.") + codex::taskComplete(nullptr));
  EXPECT_EQ(TranscriptReader::lastAssistantMessage(AgentKind::codex, qpath(path)),
            optionalText("Ich habe die Tests repariert."));
  // Here the completion has a message of its own, which is expected instead of the earlier
  // "Working".
  const auto complete = write(codex::agentMessage("Working") + codex::taskComplete("All **green**"),
                              "complete.jsonl");
  EXPECT_EQ(TranscriptReader::lastAssistantMessage(AgentKind::codex, qpath(complete)),
            optionalText("All green"));
}

TEST_F(TranscriptReaderTest, ClaudeLastRealPrompt) {
  const auto path = write(
      claude::user("Refactor the reader") + claude::userParts({"Bitte prüfe", "auch 日本語"}) +
      claude::assistant({"Sure"}) + claude::toolUse("ls") + claude::toolResult("a\nb") +
      claude::user("Caveat: the messages below were generated by the user", {{"isMeta", true}}) +
      claude::user("This session is being continued from a previous conversation.",
                   {{"isCompactSummary", true}}) +
      claude::user("<system-reminder>Files changed</system-reminder>") +
      claude::user("<command-name>/clear</command-name>", {{"isMeta", false}}) +
      claude::userParts({}) + claude::assistant({"Done"}));
  // The newest user entry has no text parts and is passed over. The one before it has isMeta set
  // to false, so it is the flag's value and not its presence that excludes an entry, and the
  // command markup is reduced to the command's name.
  EXPECT_EQ(TranscriptReader::lastUserPrompt(AgentKind::claude, qpath(path)),
            optionalText("/clear"));

  // In the first file the flagged entries are older than the command. Here they come after the
  // real prompt, so the search has to step over command output, summary, meta entry and tool
  // result to reach it.
  const auto withoutCommand = write(
      claude::user("Refactor the reader") + claude::userParts({"Bitte prüfe", "auch 日本語"}) +
          claude::toolResult("a") + claude::user("meta", {{"isMeta", true}}) +
          claude::user("summary", {{"isCompactSummary", true}}) +
          claude::user("<local-command-stdout></local-command-stdout>"),
      "second.jsonl");
  EXPECT_EQ(TranscriptReader::lastUserPrompt(AgentKind::claude, qpath(withoutCommand)),
            optionalText("Bitte prüfe auch 日本語"));
}

TEST_F(TranscriptReaderTest, CodexLastPromptIsCondensedNotPreviewed) {
  const auto path =
      write(codex::userMessage("Add **tests**\nfor the parser") + codex::responseItem() +
            codex::userMessage("") + codex::taskStarted() + codex::agentMessage("On it"));
  // The empty message and the response item are both newer than this prompt and must be passed
  // over. Its asterisks go and its line break becomes a space.
  EXPECT_EQ(TranscriptReader::lastUserPrompt(AgentKind::codex, qpath(path)),
            optionalText("Add tests for the parser"));
  EXPECT_EQ(TranscriptReader::lastUserPrompt(AgentKind::devin, qpath(path)), std::nullopt);
}

// The prompt sits `distance` bytes before the end of the file, behind a large early history.
std::string farPrompt(size_t distance, const std::string& prompt) {
  // The older prompt directly before the wanted one catches a reader that takes the first prompt
  // in its tail instead of the last. The distance is rounded up to whole filler lines: 100 KiB
  // becomes two lines, 131,160 bytes, still inside 256 KiB.
  return fillerOf(1 << 20) + claude::user("an older prompt") + claude::user(prompt) +
         fillerOf(distance);
}

TEST_F(TranscriptReaderTest, GrowingTailsReachAPromptFarBack) {
  struct Case {
    const char* name;
    size_t distance;
    std::optional<QString> expected;
  };
  // Each distance lies beyond the tail named in the row before, so 3 MiB is out of reach of 256
  // KiB and 20 MiB of 4 MiB, and the search has to grow again. At 33 MiB the prompt exists, but
  // the search has given up, so no value is expected.
  const Case cases[] = {
      {"within 256 KiB", 100 * 1024, optionalText("Wo ist der Fehler? 🐛")},
      {"within 4 MiB", 3 * 1024 * 1024, optionalText("Wo ist der Fehler? 🐛")},
      {"within 32 MiB", 20 * 1024 * 1024, optionalText("Wo ist der Fehler? 🐛")},
      {"beyond 32 MiB", 33 * 1024 * 1024, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write(farPrompt(c.distance, "Wo ist der Fehler? 🐛"), "far.jsonl");
    EXPECT_EQ(TranscriptReader::lastUserPrompt(AgentKind::claude, qpath(path)), c.expected);
    // The turn test and the last reply keep to their own tails.
    EXPECT_FALSE(TranscriptReader::turnIsOver(AgentKind::claude, qpath(path)));
  }
}

}  // namespace
