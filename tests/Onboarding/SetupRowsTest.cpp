// The rows every setup step shows: instruction texts with bold words, and a list model that
// signals exactly what changed.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "Onboarding/SetupRows.h"

namespace {

// Asterisks become bold tags only in pairs, so a lone ** stays as typed. Markup in the text itself
// is escaped, while the tags made from asterisks must come through unescaped, as the last case
// shows with both in one string.
TEST(InstructionRichText, BoldsPairedAsterisksAndEscapesTheRest) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"Click **Try Again**.", "Click <b>Try Again</b>."},
      {"**a** and **b**", "<b>a</b> and <b>b</b>"},
      {"no marks", "no marks"},
      {"one ** left", "one ** left"},
      {"<i>x</i> & **y**", "&lt;i&gt;x&lt;/i&gt; &amp; <b>y</b>"},
  };
  for (const auto& [text, html] : cases) {
    EXPECT_EQ(instructionRichText(text), html) << text.toStdString();
  }
}

SetupRowData row(const QString& key, const QString& text) {
  SetupRowData data;
  data.key = key;
  data.title = key;
  data.statusText = text;
  return data;
}

TEST(SetupRowList, ChangesRowsInPlaceAndResetsOnOtherKeys) {
  SetupRowList list;
  // Watches the model during every setRows below and aborts the test if its signals and its
  // contents disagree.
  QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
  list.setRows({row("a", "1"), row("b", "1")});
  ASSERT_EQ(list.rowCount(), 2);

  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
  // The keys are the same and in the same order, and only b's text differs. That must give one
  // dataChanged whose first argument, the top left index, is row 1.
  list.setRows({row("a", "1"), row("b", "2")});
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(list.index(1).data(SetupRowList::StatusTextRole).toString(), "2");

  // Equal rows must send nothing, so a repeated refresh with the same readings does not disturb a
  // view.
  list.setRows({row("a", "1"), row("b", "2")});
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(reset.size(), 0);

  // Putting c between a and b changes the key sequence, which is handled by a full reset and not
  // by an insertion.
  list.setRows({row("a", "1"), row("c", "2"), row("b", "2")});
  EXPECT_EQ(reset.size(), 1);
  EXPECT_EQ(list.rowCount(), 3);
}

TEST(SetupRowList, ExposesButtonsAndNumberedInstructions) {
  SetupRowList list;
  SetupRowData data = row("a", "x");
  data.status = SetupRowData::Status::attention;
  data.buttons = {{"Show File", "showFile"}, {"Try Again", "connect"}};
  data.instructions = {{"Run **it**:", QString("claude")}, {"Done.", {}}};
  list.setRows({data});
  const QModelIndex index = list.index(0);
  EXPECT_EQ(index.data(SetupRowList::StatusRole).toString(), "attention");
  EXPECT_EQ(index.data(SetupRowList::StatusSymbolRole).toString(), "exclamationmark.circle.fill");
  const QVariantList buttons = index.data(SetupRowList::ButtonsRole).toList();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[1].toMap()["action"].toString(), "connect");
  const QVariantList items = index.data(SetupRowList::InstructionsRole).toList();
  ASSERT_EQ(items.size(), 2);
  // Numbers shown to the user count from 1, so the item at index 0 carries 1.
  EXPECT_EQ(items[0].toMap()["number"].toInt(), 1);
  EXPECT_EQ(items[0].toMap()["richText"].toString(), "Run <b>it</b>:");
  EXPECT_EQ(items[0].toMap()["command"].toString(), "claude");
  EXPECT_EQ(items[1].toMap()["number"].toInt(), 2);
  // An instruction without a command reads as an empty string.
  EXPECT_EQ(items[1].toMap()["command"].toString(), "");
}

}  // namespace
