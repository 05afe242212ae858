/*
 * Checks the feedback mail from the facts it gathers to the link it opens. System and machine
 * names are read from files in a temporary directory, formatted into a few lines of text, and
 * percent-encoded into a mailto link. The last test runs the whole path through compose, with a
 * callback that collects the links instead of opening them.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QUrlQuery>

#include "Settings/Feedback.h"
#include "Harness/TempDir.h"

namespace {

// Gives each test its own empty directory in place of the system's files, so a file is missing
// until the test writes it.
class FeedbackTest : public ::testing::Test {
 protected:
  Feedback::SystemFiles files() const {
    Feedback::SystemFiles f;
    // Order matters: the first path wins when both files exist, and the second is the fallback.
    f.osRelease = {QString::fromStdString(dir.file("etc/os-release")),
                   QString::fromStdString(dir.file("usr/lib/os-release"))};
    f.dmiDirectory = QString::fromStdString(dir.file("dmi"));
    return f;
  }

  TempDir dir;
};

TEST_F(FeedbackTest, SystemNameComesFromOsRelease) {
  // Neither file exists yet, which leaves the plain name.
  EXPECT_EQ(Feedback::systemName(files()), "Linux");

  dir.write("usr/lib/os-release", "NAME=Fallback\n");
  EXPECT_EQ(Feedback::systemName(files()), "Fallback");

  // Now both files exist. PRETTY_NAME is taken as it stands, ahead of NAME and VERSION.
  dir.write("etc/os-release",
            "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
            "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n");
  EXPECT_EQ(Feedback::systemName(files()), "Debian GNU/Linux 12 (bookworm)");

  // Single quotes are stripped too, and without a VERSION the name stands alone.
  dir.write("etc/os-release", "NAME='Arch Linux'\nID=arch\n");
  EXPECT_EQ(Feedback::systemName(files()), "Arch Linux");

  // The file holds backslash-escaped quotes inside a quoted value; they are unescaped, and VERSION
  // is appended after a space.
  dir.write("etc/os-release", "NAME=\"A \\\"quoted\\\" OS\"\nVERSION=1\n");
  EXPECT_EQ(Feedback::systemName(files()), "A \"quoted\" OS 1");
}

TEST_F(FeedbackTest, MachineModelComesFromDmiWhenReadable) {
  EXPECT_EQ(Feedback::machineModel(files()), "");
  dir.write("dmi/product_name", "20XW0055US\n");
  EXPECT_EQ(Feedback::machineModel(files()), "20XW0055US");
  // The vendor goes in front of the product, and the trailing line breaks of both files are
  // dropped.
  dir.write("dmi/sys_vendor", "LENOVO\n");
  EXPECT_EQ(Feedback::machineModel(files()), "LENOVO 20XW0055US");
}

TEST(FeedbackDetails, ThreeLinesWithTheConnectedAgentsInOrder) {
  Feedback::Diagnostics facts{"1.2.0", "45", "Debian GNU/Linux 12 (bookworm)", "LENOVO 20XW", {}};
  EXPECT_EQ(Feedback::details(facts),
            QString::fromUtf8("Tamberlyn 1.2.0 (45)\nDebian GNU/Linux 12 (bookworm) \u00B7 LENOVO "
                              "20XW\nAgents: none connected"));

  // The body is the same text as the details, set below two line breaks and a "---" line, which
  // leaves room to write above it.
  facts.connected = {AgentKind::claude, AgentKind::codex};
  EXPECT_EQ(Feedback::body(facts),
            QString::fromUtf8("\n\n---\nTamberlyn 1.2.0 (45)\nDebian GNU/Linux 12 (bookworm) "
                              "\u00B7 LENOVO 20XW\nAgents: Claude Code, Codex"));

  // With no model, the middle dot before it goes as well.
  facts.model.clear();
  facts.connected = {kAllAgentKinds.begin(), kAllAgentKinds.end()};
  EXPECT_EQ(Feedback::details(facts),
            "Tamberlyn 1.2.0 (45)\nDebian GNU/Linux 12 (bookworm)\nAgents: Claude Code, Codex, "
            "Cursor, OpenCode, Amp, Devin, Gemini CLI, Copilot CLI");
}

TEST(FeedbackMail, DecodesBackToTheExactSubjectAndBody) {
  // Holds the characters that would split or end a query if left raw, such as &, =, # and +, and a
  // percent sign that must not be decoded twice.
  const QString body = QString::fromUtf8(
      "\n\n---\nTamberlyn 1.0+rc&x=1#2 (50%)\nName; with? odd/chars \u00B7 Model \"X\"\n"
      "Agents: Claude Code, Codex");
  const QUrl url = Feedback::mailURL("feedback+app@example.org", "Tamberlyn feedback", body);
  ASSERT_TRUE(url.isValid());
  EXPECT_EQ(url.scheme(), "mailto");
  EXPECT_EQ(url.path(), "feedback+app@example.org");

  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Tamberlyn feedback");
  EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), body);
  EXPECT_EQ(query.queryItems().size(), 2);

  // What the mail program receives: no raw space, line break or field separator in a value.
  const QByteArray encoded = url.toEncoded();
  EXPECT_TRUE(
      encoded.startsWith("mailto:feedback+app@example.org?subject=Tamberlyn%20feedback&body="));
  // Skips the six characters of "&body=" so that only the value is searched; the separators before
  // it are meant to be there.
  const QByteArray value = encoded.mid(encoded.indexOf("&body=") + 6);
  for (const char c : {' ', '\n', '&', '=', '+', '#', '?', ';'}) {
    EXPECT_FALSE(value.contains(c)) << "unencoded '" << c << "' in " << value.constData();
  }
  // A line break becomes %0A, a plus %2B and the percent sign itself %25.
  EXPECT_TRUE(value.startsWith("%0A%0A---%0ATamberlyn%201.0%2Brc%26x%3D1%232%20%2850%25%29"));
  EXPECT_TRUE(value.contains("%C2%B7"));
}

TEST(FeedbackMail, NoAddressNoURL) {
  EXPECT_FALSE(Feedback::mailURL("", "Tamberlyn feedback", "x").isValid());
  // An address of spaces alone counts as none.
  EXPECT_FALSE(Feedback::mailURL("  ", "Tamberlyn feedback", "x").isValid());
}

TEST_F(FeedbackTest, ComposeOpensTheMailOnceWithTheCollectedFacts) {
  dir.write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n");
  dir.write("dmi/sys_vendor", "QEMU\n");
  dir.write("dmi/product_name", "Standard PC\n");
  const auto isConnected = [](AgentKind kind) { return kind == AgentKind::gemini; };

  QSettings settings;
  // A missing key selects the default address, unlike the empty value stored further down.
  settings.remove(Feedback::kAddressKey);
  QList<QUrl> opened;
  Feedback::compose(
      isConnected, [&](const QUrl& url) { opened << url; }, files());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].path(), Feedback::kDefaultAddress);
  const QString body = QUrlQuery(opened[0]).queryItemValue("body", QUrl::FullyDecoded);
  EXPECT_EQ(body, QString::fromUtf8("\n\n---\nTamberlyn ? (?)\nDebian GNU/Linux 12 (bookworm) "
                                    "\u00B7 QEMU Standard PC\nAgents: Gemini CLI"));

  // A key stored as empty turns the mail off rather than falling back to the default, so the count
  // stays at one.
  settings.setValue(Feedback::kAddressKey, "");
  Feedback::compose(
      isConnected, [&](const QUrl& url) { opened << url; }, files());
  EXPECT_EQ(opened.size(), 1);
  // Stored settings outlast this test, so the key is removed again.
  settings.remove(Feedback::kAddressKey);
}

}  // namespace
