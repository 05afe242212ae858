// What a drop on the island puts on the shelf, and the picture a drag out of it shows.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <functional>

#include "Shelf/ShelfDragImage.h"
#include "Shelf/ShelfDrop.h"
#include "ShelfFixture.h"
#include "Harness/EventLoopWait.h"
#include "Runtime/WorkerThreads.h"

namespace {

struct DropCase {
  const char* label;
  // Fills the drag's data; may put files on the shelf first.
  std::function<void(ShelfFixture&, ShelfStore&, QMimeData&)> prepare;
  int added;                 // the count called back; 0: no call back
  QStringList names;         // the shelf's names afterwards, newest first
  QByteArray firstContents;  // when set, the first item's file holds this
};

QByteArray pngBytes() {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data();
}

class ShelfDropTable : public ::testing::TestWithParam<DropCase> {};

TEST_P(ShelfDropTable, AddsWhatTheDropCarries) {
  const DropCase& c = GetParam();
  ShelfFixture f;
  auto store = f.makeStore();
  QMimeData data;
  c.prepare(f, *store, data);
  const int before = store->itemCount();

  int called = 0;
  const bool accepted =
      ShelfDrop::handle(ShelfDrop::snapshot(data), *store, [&](int count) { called = count; });
  ASSERT_TRUE(accepted);
  // The add happens on the main thread after the writes; wait for the shelf to settle.
  ASSERT_TRUE(waitUntil([&] { return store->itemCount() == c.names.size() && called == c.added; }))
      << store->itemCount() << " items, called with " << called;
  QStringList names;
  for (const ShelfItem& item : store->items()) names << item.name;
  EXPECT_EQ(names, c.names);
  if (!c.firstContents.isEmpty()) {
    QFile file(store->items().first().location);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.firstContents);
    EXPECT_TRUE(store->items().first().isOwnedCopy);
  }
  if (c.added > 1) {
    EXPECT_EQ(store->entries().size(), 1 + before);  // one drop, one stack
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drops, ShelfDropTable,
    ::testing::Values(
        DropCase{"oneFile",
                 [](ShelfFixture& f, ShelfStore&, QMimeData& d) {
                   d.setUrls({QUrl::fromLocalFile(f.file("Report.pdf"))});
                 },
                 1,
                 {"Report.pdf"},
                 {}},
        DropCase{"filesMakeAStack",
                 [](ShelfFixture& f, ShelfStore&, QMimeData& d) {
                   d.setUrls({QUrl::fromLocalFile(f.file("a.txt")),
                              QUrl::fromLocalFile(f.file("b.txt"))});
                 },
                 2,
                 {"a.txt", "b.txt"},
                 {}},
        // Every address becomes a shortcut, whatever its scheme, and files and links keep
        // the drag's order.
        DropCase{"linksOfEverySchemeInDropOrder",
                 [](ShelfFixture& f, ShelfStore&, QMimeData& d) {
                   d.setUrls({QUrl("mailto:someone@example.com"),
                              QUrl::fromLocalFile(f.file("a.txt")),
                              QUrl("ftp://example.com/file")});
                 },
                 3,
                 {"Link.url", "a.txt", "example.com.url"},
                 "[InternetShortcut]\nURL=mailto:someone@example.com\n"},
        // A file already on the shelf is not added again but counts in the message.
        DropCase{"duplicateStillCounts",
                 [](ShelfFixture& f, ShelfStore& s, QMimeData& d) {
                   const QString a = f.file("a.txt");
                   s.add({a}, false);
                   d.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(f.file("b.txt"))});
                 },
                 2,
                 {"b.txt", "a.txt"},
                 {}},
        // A file gone before the drop is taken adds nothing and does not count.
        DropCase{"missingFileDoesNotCount",
                 [](ShelfFixture& f, ShelfStore&, QMimeData& d) {
                   d.setUrls({QUrl::fromLocalFile(f.root() + "/gone.txt"),
                              QUrl::fromLocalFile(f.file("a.txt"))});
                 },
                 1,
                 {"a.txt"},
                 {}},
        DropCase{"onlyADuplicate",
                 [](ShelfFixture& f, ShelfStore& s, QMimeData& d) {
                   const QString a = f.file("a.txt");
                   s.add({a}, false);
                   d.setUrls({QUrl::fromLocalFile(a)});
                 },
                 1,
                 {"a.txt"},
                 {}},
        DropCase{"twoLinksToOneHost",
                 [](ShelfFixture&, ShelfStore&, QMimeData& d) {
                   d.setUrls({QUrl("https://example.com/one"), QUrl("http://example.com/two")});
                 },
                 2,
                 {"example.com.url", "example.com 2.url"},
                 "[InternetShortcut]\nURL=https://example.com/one\n"},
        DropCase{"imageData",
                 [](ShelfFixture&, ShelfStore&, QMimeData& d) {
                   d.setData("image/png", pngBytes());
                   d.setText("ignored when an image is offered");
                 },
                 1,
                 {"Image.png"},
                 pngBytes()},
        DropCase{"webImageWinsOverItsLink",
                 [](ShelfFixture&, ShelfStore&, QMimeData& d) {
                   d.setUrls({QUrl("https://example.com/pics/cat.png")});
                   d.setData("image/png", pngBytes());
                 },
                 1,
                 {"cat.png"},
                 pngBytes()},
        DropCase{"text",
                 [](ShelfFixture&, ShelfStore&, QMimeData& d) { d.setText("Shopping list\nmilk"); },
                 1,
                 {"Shopping listmilk.txt"},
                 "Shopping list\nmilk"},
        // Names starting with ":" are ordinary file names, never Qt resource paths.
        DropCase{"textNamedLikeAResource",
                 [](ShelfFixture&, ShelfStore&, QMimeData& d) {
                   d.setText(":wq is how you quit vim");
                 },
                 1,
                 {":wq is how you quit vim.txt"},
                 ":wq is how you quit vim"},
        DropCase{"linkToAnIPv6Host",
                 [](ShelfFixture&, ShelfStore&, QMimeData& d) {
                   d.setUrls({QUrl("https://[::1]:8080/x")});
                 },
                 1,
                 {"::1.url"},
                 "[InternetShortcut]\nURL=https://[::1]:8080/x\n"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

// A drop while the shelf's own drag-out is recent, or one that carries nothing usable, is
// refused without writing anything.
TEST(ShelfDrop, RefusesItsOwnDragAndEmptyDrops) {
  ShelfFixture f;
  auto store = f.makeStore();
  store->add({f.file("a.txt")}, false);
  store->beginDragOut(store->entries().first().id);
  QMimeData text;
  text.setText("hello");
  EXPECT_FALSE(ShelfDrop::handle(ShelfDrop::snapshot(text), *store, {}));
  f.clock.advance(20000);
  EXPECT_TRUE(ShelfDrop::handle(ShelfDrop::snapshot(text), *store, {}));

  QMimeData nothing;
  nothing.setData("application/octet-stream", "bytes");
  EXPECT_TRUE(ShelfDrop::snapshot(nothing).isEmpty());
  EXPECT_FALSE(ShelfDrop::handle(ShelfDrop::snapshot(nothing), *store, {}));
}

// A drop of nothing but a file that is gone says nothing was added: no call back at all. The
// drop after it (drops are taken in order) shows that the first was done.
TEST(ShelfDrop, AGoneFileAloneIsNotCalledAdded) {
  ShelfFixture f;
  auto store = f.makeStore();
  QMimeData gone, present;
  gone.setUrls({QUrl::fromLocalFile(f.root() + "/gone.txt")});
  present.setUrls({QUrl::fromLocalFile(f.file("a.txt"))});
  QList<int> calls;
  ASSERT_TRUE(ShelfDrop::handle(ShelfDrop::snapshot(gone), *store, [&](int n) { calls << n; }));
  ASSERT_TRUE(ShelfDrop::handle(ShelfDrop::snapshot(present), *store, [&](int n) { calls << n; }));
  ASSERT_TRUE(waitUntil([&] { return store->itemCount() == 1; }));
  EXPECT_EQ(calls, QList<int>{1});
}

// A large drop is checked off the main thread; a small drop right after it still lands on
// top of it, the large one keeps its files in drop order, and a store that goes while a drop
// is being checked is left alone.
TEST(ShelfDrop, LaterDropsLandOnTopAndOrderIsKept) {
  ShelfFixture f;
  auto store = f.makeStore();
  QList<QUrl> many;
  QStringList expected{"last.txt"};
  for (int i = 0; i < 2000; ++i) {
    const QString name = QString("file-%1.txt").arg(i);
    many << QUrl::fromLocalFile(f.file(name));
    expected << name;
  }
  QMimeData first, second;
  first.setUrls(many);
  second.setUrls({QUrl::fromLocalFile(f.file("last.txt"))});
  int calls = 0;
  ASSERT_TRUE(ShelfDrop::handle(ShelfDrop::snapshot(first), *store, [&](int) { ++calls; }));
  ASSERT_TRUE(ShelfDrop::handle(ShelfDrop::snapshot(second), *store, [&](int) { ++calls; }));
  ASSERT_TRUE(waitUntil([&] { return calls == 2; }));
  QStringList names;
  for (const ShelfItem& item : store->items()) names << item.name;
  EXPECT_EQ(names, expected);
  EXPECT_EQ(store->entries().size(), 2);

  ShelfFixture other;
  auto gone = other.makeStore();
  ASSERT_TRUE(ShelfDrop::handle(ShelfDrop::snapshot(first), *gone, [&](int) { ++calls; }));
  gone.reset();
  QMimeData third;
  third.setUrls({QUrl::fromLocalFile(f.file("after.txt"))});
  ASSERT_TRUE(ShelfDrop::handle(ShelfDrop::snapshot(third), *store, [&](int) { ++calls; }));
  ASSERT_TRUE(waitUntil([&] { return store->itemCount() == 2002; }));
  EXPECT_EQ(calls, 3);
}

// Quitting returns only once the drops already taken are written: the writer must not still
// run while main() returns and the static objects it uses are destroyed.
TEST(ShelfDrop, QuittingWaitsForTheDropsTakenToBeWritten) {
  ShelfFixture f;
  auto store = f.makeStore();
  QList<ShelfDrop::DropItem> texts;
  for (int i = 0; i < 1500; ++i) {
    texts << ShelfDrop::DropItem{.kind = ShelfDrop::DropItem::Kind::text,
                                 .text = QString("note %1").arg(i)};
  }
  ASSERT_TRUE(ShelfDrop::handle(texts, *store, {}));
  ASSERT_TRUE(ShelfDrop::handle(texts.mid(0, 1), *store, {}));
  WorkerThreads::endAll();
  EXPECT_EQ(QDir(store->folder()).entryList({"*.txt"}, QDir::Files).size(), 1501);
}

// The drag-out picture: one icon per file, each 4 points further than the one before, the
// fifth and later on one spot; a file that is gone leaves its place empty.
TEST(ShelfDragImage, OffsetsEachFilesIcon) {
  const QString file = QStringLiteral("/tmp/a.txt");
  using Paths = QList<std::optional<QString>>;
  using Offsets = QList<std::optional<int>>;
  EXPECT_EQ(ShelfDragImage::offsets(Paths(7, file)), Offsets({0, 4, 8, 12, 16, 16, 16}));
  EXPECT_EQ(ShelfDragImage::offsets({file, std::nullopt, file}),
            Offsets({0, std::nullopt, 8}));

  const QImage picture = ShelfDragImage::image({file, std::nullopt, file});
  EXPECT_EQ(picture.size(), QSize(60, 60));
  // Drawn without an icon theme too: the last icon's lower-right corner is not empty.
  EXPECT_GT(qAlpha(picture.pixel(30, 54)), 0);
  EXPECT_TRUE(ShelfDragImage::image({std::nullopt}).isNull());
  // On a screen at 150 % it has the same size in points and the screen's pixels.
  const QImage sharp = ShelfDragImage::image({file, std::nullopt, file}, 1.5);
  EXPECT_EQ(sharp.size(), QSize(90, 90));
  EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(60, 60));
  EXPECT_GT(qAlpha(sharp.pixel(45, 81)), 0);
}
