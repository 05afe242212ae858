/*
 * Pins down the texts ToolSummaries derives from a tool call: a one-line summary, an activity
 * phrase, a display name and a longer detail. Two tables hold the per-tool expectations, and each
 * row runs as a test of its own. A summary row goes through the same chain as in the store: the
 * raw tool name and input give the summary, then the display name and that summary give the
 * activity. Separate tests build long inputs to check where texts are cut and what marks the cut.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

#include "Agents/Sessions/Graphemes.h"
#include "Agents/Sessions/ToolSummaries.h"
#include "Harness/QStringPrinters.h"

using nlohmann::json;

namespace {

// Expected texts are UTF-8 literals decoded here; `none` below means that the call has no summary,
// which is different from an empty one.
std::optional<QString> text(const char* utf8) { return QString::fromUtf8(utf8); }
constexpr std::nullopt_t none = std::nullopt;

// One row of the summary table. `name` becomes part of the test's name, so it must be unique in
// the table and made of letters and digits. `summary` is optional, but `activity` is not: a call
// without a summary still gets a phrase, such as "Running a command".
struct SummaryCase {
  const char* name;
  const char* tool;
  json input;
  std::optional<QString> summary;
  const char* activity;
};

// GoogleTest finds this by the type's namespace and prints the row's name on failure instead of
// the raw bytes of the struct.
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class SummaryTable : public testing::TestWithParam<SummaryCase> {};

// activity receives the computed summary, not the expected one, so a wrong summary usually fails
// both checks; look at the first failure first.
TEST_P(SummaryTable, SummaryAndActivity) {
  const SummaryCase& c = GetParam();
  const QString tool = QString::fromUtf8(c.tool);
  const auto summary = ToolSummaries::summary(tool, c.input);
  EXPECT_EQ(summary, c.summary);
  // The store passes the display name and the summary it just stored.
  EXPECT_EQ(ToolSummaries::activity(ToolSummaries::displayName(tool), summary),
            QString::fromUtf8(c.activity));
}

// The text here sits inside a list of objects, and the AskUserQuestion row expects no summary from
// it, just a fixed phrase.
const json kQuestions = json::parse(R"({"questions":[{"question":"Which database?",
  "header":"Storage","multiSelect":false,"options":[{"label":"SQLite","description":"local"}]}]})");

// Some rules these rows fix: a command array is joined with spaces only when its elements are
// text, so the array of "ls" and 3 is refused whole and "ls -1" is taken from `cmd`. File tools
// show the last part of a path, even with a trailing slash: "/tmp/notes/" gives "notes". LS has no
// rule of its own and keeps the full path. WebFetch keeps the whole address in the summary, while
// the activity names just the host, or the summary itself if there is none. Plan text loses its
// heading, numbering and bold markers.
INSTANTIATE_TEST_SUITE_P(
    EveryTool, SummaryTable,
    testing::Values(
        SummaryCase{"BashCommand",
                    "Bash",
                    {{"command", "npm test -- --watch=false"}, {"description", "Run the tests"}},
                    text("npm test -- --watch=false"),
                    "Running npm test -- --watch=false"},
        SummaryCase{"BashMultiLine",
                    "Bash",
                    {{"command", "cd app &&\n  make -j4 \\\n  install"}},
                    text("cd app && make -j4 \\ install"),
                    "Running cd app && make -j4 \\ install"},
        SummaryCase{"BashWithoutCommand",
                    "Bash",
                    {{"description", "List files"}},
                    none,
                    "Running a command"},
        SummaryCase{"BashCommandNotText", "Bash", {{"command", 42}}, none, "Running a command"},
        SummaryCase{"ShellArray",
                    "shell",
                    {{"command", {"bash", "-lc", "ls -la"}}},
                    text("bash -lc ls -la"),
                    "Running bash -lc ls -la"},
        SummaryCase{"ShellArrayWithNumberFallsToCmd",
                    "local_shell",
                    {{"command", {"ls", 3}}, {"cmd", "ls -1"}},
                    text("ls -1"),
                    "Running ls -1"},
        SummaryCase{"ExecCommandCmd",
                    "exec_command",
                    {{"cmd", "git status --short"}},
                    text("git status --short"),
                    "Running git status --short"},
        SummaryCase{"ReadPath",
                    "Read",
                    {{"file_path", "/home/ana/src/main.c"}, {"limit", 200}},
                    text("main.c"),
                    "Reading main.c"},
        SummaryCase{"ReadWithoutPath", "Read", {{"limit", 200}}, none, "Reading"},
        SummaryCase{"ReadNonAscii",
                    "Read",
                    {{"file_path", "/home/jürgen/Projekte/Übersicht.md"}},
                    text("Übersicht.md"),
                    "Reading Übersicht.md"},
        SummaryCase{"WriteFolderPath",
                    "Write",
                    {{"file_path", "/tmp/notes/"}, {"content", "x"}},
                    text("notes"),
                    "Writing notes"},
        SummaryCase{"EditJapanese",
                    "Edit",
                    {{"file_path", "src/設定/画面.ts"}, {"old_string", "a"}, {"new_string", "b"}},
                    text("画面.ts"),
                    "Editing 画面.ts"},
        SummaryCase{"MultiEdit",
                    "MultiEdit",
                    {{"file_path", "lib/util.py"}, {"edits", json::array()}},
                    text("util.py"),
                    "Editing util.py"},
        SummaryCase{"NotebookEdit",
                    "NotebookEdit",
                    {{"file_path", "nb/analysis.ipynb"}},
                    text("analysis.ipynb"),
                    "Editing analysis.ipynb"},
        SummaryCase{"GrepPattern",
                    "Grep",
                    {{"pattern", "TODO\\(\\w+\\)"}, {"path", "src"}},
                    text("TODO\\(\\w+\\)"),
                    "Searching for TODO\\(\\w+\\)"},
        // Condensing drops the double star of a glob, as it drops bold markers.
        SummaryCase{"GlobPattern",
                    "Glob",
                    {{"pattern", "**/*.swift"}},
                    text("/*.swift"),
                    "Searching for /*.swift"},
        SummaryCase{"GrepWithoutPattern", "Grep", {{"path", "src"}}, none, "Searching"},
        SummaryCase{"LSIsGeneric",
                    "LS",
                    {{"path", "/home/ana/project"}},
                    text("/home/ana/project"),
                    "Using LS"},
        SummaryCase{"WebFetchHost",
                    "WebFetch",
                    {{"url", "https://docs.python.org/3/library/re.html"}, {"prompt", "Summarise"}},
                    text("https://docs.python.org/3/library/re.html"),
                    "Reading docs.python.org"},
        SummaryCase{"WebFetchWithoutHost",
                    "WebFetch",
                    {{"url", "docs/readme"}},
                    text("docs/readme"),
                    "Reading docs/readme"},
        SummaryCase{"WebFetchWithoutUrl",
                    "WebFetch",
                    {{"prompt", "Summarise"}},
                    none,
                    "Reading a web page"},
        SummaryCase{"WebSearch",
                    "WebSearch",
                    {{"query", "Qt grapheme cluster boundaries"}},
                    text("Qt grapheme cluster boundaries"),
                    "Searching the web for Qt grapheme cluster boundaries"},
        SummaryCase{"WebSearchWithoutQuery", "WebSearch", json::object(), none,
                    "Searching the web"},
        SummaryCase{"Task",
                    "Task",
                    {{"description", "Explore the codebase"},
                     {"prompt", "Find every caller"},
                     {"subagent_type", "Explore"}},
                    text("Explore the codebase"),
                    "Subagent: Explore the codebase"},
        // No fallback to another key when the tool's own key is missing.
        SummaryCase{"TaskWithoutDescription",
                    "Task",
                    {{"prompt", "Find every caller"}},
                    none,
                    "Starting a subagent"},
        SummaryCase{"Agent",
                    "Agent",
                    {{"description", "Überprüfe die Tests"}},
                    text("Überprüfe die Tests"),
                    "Subagent: Überprüfe die Tests"},
        SummaryCase{"TodoWrite",
                    "TodoWrite",
                    {{"todos", {{{"content", "Write tests"}, {"status", "pending"}}}}},
                    none,
                    "Updating the to-do list"},
        SummaryCase{"ExitPlanMode",
                    "ExitPlanMode",
                    {{"plan", "## Plan\n1. Add the reader\n2. **Test** it"}},
                    text("Plan Add the reader Test it"),
                    "Finishing the plan"},
        SummaryCase{"AskUserQuestion", "AskUserQuestion", kQuestions, none,
                    "Asking you a question"},
        // Keys are walked in sorted order: "owner" comes first.
        SummaryCase{"McpTool",
                    "mcp__github__create_issue",
                    {{"title", "Crash on start"}, {"repo", "tamberlyn"}, {"owner", "ana"}},
                    text("ana"),
                    "Using issue"},
        SummaryCase{"McpReadIsNotRead",
                    "mcp__fs__read",
                    {{"path", "/etc/hosts"}},
                    text("/etc/hosts"),
                    "Using read"},
        SummaryCase{"ApplyPatch",
                    "apply_patch",
                    {{"input",
                      "*** Begin Patch\n*** Update File: a/b.txt\n@@\n-x\n+y\n\n"
                      "*** Add File: c.md\n+hi\n*** End Patch"}},
                    text("b.txt, c.md"),
                    "Editing b.txt, c.md"},
        // A marker with nothing after its colon names the whole line, which condensing then
        // strips of its double star.
        SummaryCase{"ApplyPatchFromPatchKey",
                    "apply_patch",
                    {{"patch", "*** Delete File: \told/ünused.rs  \n*** Update File:\n"}},
                    text("ünused.rs, * Update File:"),
                    "Editing ünused.rs, * Update File:"},
        SummaryCase{
            "ApplyPatchWithoutFiles", "apply_patch", {{"input", "@@\n-x\n+y"}}, none, "Editing"},
        SummaryCase{"UnknownTool",
                    "SlashCommand",
                    {{"command", "/review 42"}},
                    text("/review 42"),
                    "Using SlashCommand"},
        SummaryCase{"UnknownWithoutText",
                    "Calculator",
                    {{"a", 1}, {"b", {2, 3}}},
                    none,
                    "Using Calculator"},
        SummaryCase{"InputNotAnObject", "Read", json("file_path"), none, "Reading"},
        SummaryCase{"MissingToolName", "Tool", json::object(), none, "Using Tool"}),
    [](const auto& info) { return std::string(info.param.name); });

// An "mcp__" name is shown by its last non-empty piece between underscores:
// "mcp__github__create_issue" ends in "issue", and "mcp__" has only "mcp" left. Shell tools share
// the name "Bash" and apply_patch becomes "Edit", which is how their activities come to say
// "Running" and "Editing". Names without a rule, including lower-case "bash", pass through
// unchanged.
TEST(ToolSummaries, DisplayNames) {
  const std::pair<const char*, const char*> cases[] = {{"mcp__github__create_issue", "issue"},
                                                       {"mcp__fs__read", "read"},
                                                       {"mcp__", "mcp"},
                                                       {"apply_patch", "Edit"},
                                                       {"shell", "Bash"},
                                                       {"exec_command", "Bash"},
                                                       {"local_shell", "Bash"},
                                                       {"Bash", "Bash"},
                                                       {"TodoWrite", "TodoWrite"},
                                                       {"bash", "bash"},
                                                       {"Überprüfen", "Überprüfen"}};
  for (const auto& [raw, shown] : cases) {
    EXPECT_EQ(ToolSummaries::displayName(QString::fromUtf8(raw)), QString::fromUtf8(shown)) << raw;
  }
}

// The repeated piece is 17 characters long, so the loop stops after 59 of them at 1003 and the
// truncation makes it exactly 1000. With each line break and its indent condensed to one space,
// 884 characters are left, still well over the summary's limit.
TEST(ToolSummaries, LongMultiLineCommandIsOneCutLineButFullDetail) {
  QString command;
  while (command.size() < 1000) command += QStringLiteral("echo step && \\\n  ");
  command.truncate(1000);
  const json input = {{"command", command.toStdString()}};

  const auto summary = ToolSummaries::summary(QStringLiteral("Bash"), input);
  ASSERT_TRUE(summary);
  // 400 kept characters plus the ellipsis.
  EXPECT_EQ(Graphemes::count(*summary), 401);
  EXPECT_TRUE(summary->endsWith(QChar(0x2026)));
  EXPECT_FALSE(summary->contains(QLatin1Char('\n')));
  // The activity adds its verb to the cut summary without shortening it again.
  EXPECT_EQ(ToolSummaries::activity(QStringLiteral("Bash"), summary),
            QStringLiteral("Running ") + *summary);

  // The detail is made from the input, not from the summary, so line breaks and indents survive
  // and these 1000 characters stay whole.
  EXPECT_EQ(ToolSummaries::detail(QStringLiteral("Bash"), input), command);
}

TEST(ToolSummaries, CutCountsGraphemesNotCodeUnits) {
  // A family emoji is five code points and eight UTF-16 units, but one character.
  const QString family = QString::fromUtf8("👨‍👩‍👧");
  // 450 emoji make 3600 UTF-16 units. A limit of 400 units would leave 50 of them, while a limit
  // of 400 characters leaves 400, which is 3200 units.
  QString query;
  for (int i = 0; i < 450; ++i) query += family;
  const auto summary =
      ToolSummaries::summary(QStringLiteral("WebSearch"), {{"query", query.toStdString()}});
  ASSERT_TRUE(summary);
  // family.size() is 8, so left(3200) ends exactly between two emoji and the ellipsis follows
  // directly.
  EXPECT_EQ(*summary, query.left(400 * family.size()) + QChar(0x2026));
}

// Numbers lines from 1 with no line break at the end: lines(3, "c") is "c1", "c2" and "c3" on
// three lines. A shorter result is therefore the exact start of a longer one with the same stem,
// so lines(30, ...) can serve as the expected cut of lines(50, ...).
std::string lines(int count, const char* stem) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) out += '\n';
    out += stem + std::to_string(i);
  }
  return out;
}

// One row of the detail table. std::nullopt and "" are different expectations: Bash without a
// command has no detail, while Write without content has an empty one.
struct DetailCase {
  const char* name;
  const char* tool;
  json input;
  std::optional<std::string> detail;
};

void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.name; }

class DetailTable : public testing::TestWithParam<DetailCase> {};

TEST_P(DetailTable, Detail) {
  const DetailCase& c = GetParam();
  const auto detail = ToolSummaries::detail(QString::fromUtf8(c.tool), c.input);
  // Presence is compared first and stops the test on a mismatch, so the dereferences below are
  // reached only when both sides hold a value.
  ASSERT_EQ(detail.has_value(), c.detail.has_value());
  if (detail) {
    EXPECT_EQ(detail->toStdString(), *c.detail);
  }
}

// A non-empty `diff` wins over the tool's own keys: the Edit row ignores its old_string and shows
// the diff's first 30 lines. An empty diff is passed over, so Bash falls back to "ls". Write stops
// at 20 lines and apply_patch at 30, with no mark for the cut. A missing old_string counts as one
// empty line, hence the "- " before "+ neu". Tools without a format of their own, such as Read and
// MultiEdit, show the input as JSON with sorted keys, an indent of two and unescaped non-ASCII
// text.
INSTANTIATE_TEST_SUITE_P(
    EveryTool, DetailTable,
    testing::Values(
        DetailCase{"DiffFirstForAnyTool",
                   "Edit",
                   {{"diff", lines(50, "line ")}, {"old_string", "x"}},
                   lines(30, "line ")},
        DetailCase{
            "DiffOfUnknownTool", "mcp__git__commit", {{"diff", lines(31, "+ ")}}, lines(30, "+ ")},
        DetailCase{"EmptyDiffIsIgnored", "Bash", {{"diff", ""}, {"command", "ls"}}, "ls"},
        DetailCase{"BashKeepsLineBreaks",
                   "Bash",
                   {{"command", "set -e\nmake\n\nmake install"}},
                   "set -e\nmake\n\nmake install"},
        DetailCase{
            "ShellArray", "shell", {{"command", {"bash", "-lc", "ls -la"}}}, "bash -lc ls -la"},
        DetailCase{"ExecCommandCmd", "exec_command", {{"cmd", "grep -rn ü ."}}, "grep -rn ü ."},
        DetailCase{"BashWithoutCommand", "Bash", {{"description", "x"}}, std::nullopt},
        DetailCase{"EditThreeOldOneNew",
                   "Edit",
                   {{"file_path", "a.c"},
                    {"old_string", "int a;\nint b;\nint c;"},
                    {"new_string", "int abc;"}},
                   "- int a;\n- int b;\n- int c;\n+ int abc;"},
        DetailCase{"EditWithoutOldString", "Edit", {{"new_string", "neu"}}, "- \n+ neu"},
        DetailCase{"WriteTwentyLines",
                   "Write",
                   {{"file_path", "x"}, {"content", lines(25, "c")}},
                   lines(20, "c")},
        DetailCase{"WriteWithoutContent", "Write", {{"file_path", "x"}}, ""},
        DetailCase{
            "ApplyPatchThirtyLines", "apply_patch", {{"input", lines(40, "p")}}, lines(30, "p")},
        DetailCase{"ApplyPatchFromPatchKey",
                   "apply_patch",
                   {{"patch", "*** Add File: a\n+x"}},
                   "*** Add File: a\n+x"},
        DetailCase{"ApplyPatchEmpty", "apply_patch", json::object(), ""},
        DetailCase{"ReadIsSortedPrettyJson",
                   "Read",
                   {{"offset", 10}, {"file_path", "/home/ana/a.txt"}},
                   "{\n  \"file_path\": \"/home/ana/a.txt\",\n  \"offset\": 10\n}"},
        DetailCase{"NonAsciiStaysReadable",
                   "mcp__notes__add",
                   {{"title", "Überprüfung ✓ 日本"}},
                   "{\n  \"title\": \"Überprüfung ✓ 日本\"\n}"},
        DetailCase{
            "MultiEditIsJson", "MultiEdit", {{"edits", json::array()}}, "{\n  \"edits\": []\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both texts are longer than the limit, 20 and 13 lines, and each is cut separately to 12. Index
// 11 is thus the last old line and index 12 the first new one, with no separator or cut mark
// between or after them.
TEST(ToolSummaries, EditDetailTakesTwelveLinesOfEach) {
  const json input = {{"old_string", lines(20, "o")}, {"new_string", lines(13, "n")}};
  const auto detail = ToolSummaries::detail(QStringLiteral("Edit"), input);
  ASSERT_TRUE(detail);
  const QStringList shown = detail->split(QLatin1Char('\n'));
  ASSERT_EQ(shown.size(), 24);
  EXPECT_EQ(shown.first(), QStringLiteral("- o1"));
  EXPECT_EQ(shown[11], QStringLiteral("- o12"));
  EXPECT_EQ(shown[12], QStringLiteral("+ n1"));
  EXPECT_EQ(shown.last(), QStringLiteral("+ n12"));
}

TEST(ToolSummaries, LongJsonDetailIsCutAt1200Characters) {
  json input = json::object();
  for (int i = 0; i < 100; ++i) {
    // Starting at 1000 gives each key four digits, so the sorted order of the keys is also their
    // numeric order.
    input["key" + std::to_string(1000 + i)] =
        "Überprüfung der Änderungen Nummer " + std::to_string(i);
  }
  const QString whole = QString::fromStdString(input.dump(2));
  // Guards the test itself: if the input fitted within the limit, the comparison below would say
  // nothing about cutting.
  ASSERT_GT(whole.size(), 4000);
  const auto detail = ToolSummaries::detail(QStringLiteral("mcp__db__query"), input);
  ASSERT_TRUE(detail);
  // Unlike in a summary, the ellipsis stands on a line of its own, added after the 1200 kept
  // characters, so the result is 1202 long.
  EXPECT_EQ(*detail, whole.left(1200) + QStringLiteral("\n") + QChar(0x2026));
}

}  // namespace
