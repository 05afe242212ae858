// Conversions of shelf files into real outputs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Runtime/PartialFiles.h"
#include "Shelf/ShelfArchive.h"
#include "Shelf/ShelfConverter.h"
#include "Shelf/ShelfFiles.h"
#include "ShelfFixture.h"
#include "Harness/EventLoopWait.h"

namespace {

using ShelfConverter::Conversion;
using Kind = ShelfConverter::Conversion::Kind;

// A 400 × 300 photo stored sideways: its EXIF orientation turns it upright to 300 × 400.
// The left half of the stored pixels is red, so upright the top is red.
QString sidewaysPhoto(const ShelfFixture& f) {
  QImage stored(400, 300, QImage::Format_RGB32);
  stored.fill(Qt::blue);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 200; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));
  }
  const QString path = f.root() + "/IMG.jpeg";
  QImageWriter writer(path, "jpeg");
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  EXPECT_TRUE(writer.write(stored)) << writer.errorString().toStdString();
  return path;
}

QString pdfinfo(const QString& path) {
  QProcess process;
  process.start(QStringLiteral("pdfinfo"), {path});
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList titles(const QList<Conversion>& conversions) {
  QStringList result;
  for (const auto& c : conversions) result << c.title();
  return result;
}

// The names in the folder of a conversion's source, hidden ones included.
QStringList namesIn(const ShelfFixture& f) {
  return QDir(f.root()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

TEST(ShelfConverter, OffersConversionsByType) {
  ShelfFixture f;
  const QString png = f.file("a.png"), jpg = f.file("b.jpg"), txt = f.file("c.txt");
  const QStringList png1 = titles(ShelfConverter::formats({png}));
  EXPECT_FALSE(png1.contains("PNG"));
  EXPECT_TRUE(png1.contains("JPEG"));
  EXPECT_EQ(png1.last(), "Smaller (half size)");
  EXPECT_TRUE(titles(ShelfConverter::formats({png, jpg})).contains("PNG"));
  EXPECT_TRUE(ShelfConverter::formats({png, txt}).isEmpty());
  EXPECT_TRUE(ShelfConverter::formats({}).isEmpty());
  EXPECT_TRUE(ShelfConverter::canCombine({png, jpg}));
  EXPECT_FALSE(ShelfConverter::canCombine({png}));
  if (!ShelfConverter::ffmpegPath().isEmpty()) {
    EXPECT_EQ(titles(ShelfConverter::formats({f.file("m.mp4")})),
              QStringList{"Smaller MP4 (720p)"});
    EXPECT_EQ(titles(ShelfConverter::formats({f.file("m.mov")})),
              QStringList({"MP4", "Smaller MP4 (720p)"}));
  }
}

// Only what this machine's image plugins can read and write is offered: a type without a
// reader offers nothing, and one without a writer offers no "Smaller" (a copy in its own type).
TEST(ShelfConverter, OffersOnlyWhatThePluginsCanDo) {
  ShelfFixture f;
  struct Case {
    const char* file;
    QByteArray format;  // the plugin that reads and writes it
  };
  for (const Case& c : {Case{"photo.gif", "gif"}, Case{"photo.heic", "heic"},
                        Case{"layers.xcf", "xcf"}, Case{"scan.tiff", "tiff"}}) {
    const QString path = f.file(c.file);
    const bool readable = QImageReader::supportedImageFormats().contains(c.format);
    const bool writable = QImageWriter::supportedImageFormats().contains(c.format);
    const QStringList offered = titles(ShelfConverter::formats({path}));
    EXPECT_EQ(offered.contains("Smaller (half size)"), readable && writable) << c.file;
    EXPECT_EQ(offered.contains("PNG"), readable) << c.file;
    EXPECT_EQ(ShelfConverter::canCombine({path, f.file("a.png")}), readable) << c.file;
  }
}

// "Smaller" of a sideways-stored photo writes "IMG (smaller).jpeg" upright at half size; a
// second conversion of the same file is numbered; converting to JPEG writes ".jpg".
TEST(ShelfConverter, HalvesAnExifRotatedPhotoUpright) {
  ShelfFixture f;
  const QString photo = sidewaysPhoto(f);
  const QString smaller = ShelfConverter::smallerImage(photo);
  EXPECT_EQ(QFileInfo(smaller).fileName(), "IMG (smaller).jpeg");
  QImageReader reader(smaller);
  reader.setAutoTransform(true);
  const QImage out = reader.read();
  EXPECT_EQ(out.size(), QSize(150, 200));
  EXPECT_GT(qRed(out.pixel(75, 20)), 200);    // red on top, as the photo is seen
  EXPECT_GT(qBlue(out.pixel(75, 180)), 200);  // blue below
  EXPECT_EQ(QFileInfo(ShelfConverter::smallerImage(photo)).fileName(), "IMG (smaller) 2.jpeg");

  QImage clear(8, 8, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const QString png = f.root() + "/Clear.png";
  clear.save(png);
  const QString jpg = ShelfConverter::convertImage(png, "jpeg");
  EXPECT_EQ(QFileInfo(jpg).fileName(), "Clear.jpg");
  EXPECT_EQ(QImage(jpg).pixelColor(4, 4).lightness(), 255);  // flattened onto white
}

TEST(ShelfConverter, CombinesThreeImagesIntoAThreePagePdf) {
  if (QStandardPaths::findExecutable("pdfinfo").isEmpty()) GTEST_SKIP() << "pdfinfo is missing";
  ShelfFixture f;
  QStringList images;
  for (const char* name : {"one.png", "two.png", "three.png"}) {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::green);
    images << f.root() + "/" + name;
    image.save(images.last());
  }
  const QString pdf = ShelfConverter::combinePDF(images);
  EXPECT_EQ(QFileInfo(pdf).fileName(), "Combined.pdf");
  EXPECT_TRUE(pdfinfo(pdf).contains(QRegularExpression("Pages:\\s+3\\b")))
      << pdfinfo(pdf).toStdString();
}

// A ZIP of three files holds the folder "Archive" with them; a symbolic link goes in as a link.
TEST(ShelfConverter, ZipsThreeFiles) {
  if (QStandardPaths::findExecutable("unzip").isEmpty() &&
      QStandardPaths::findExecutable("bsdtar").isEmpty() &&
      QStandardPaths::findExecutable("python3").isEmpty()) {
    GTEST_SKIP() << "nothing here lists a ZIP";
  }
  ShelfFixture f;
  const QString a = f.file("a.txt", "alpha"), b = f.file("b.txt", "beta");
  const QString link = f.root() + "/c.txt";
  QFile::link("/etc/hostname", link);
  const QString zip = ShelfConverter::zip({a, b, link});
  EXPECT_EQ(QFileInfo(zip).fileName(), "Archive.zip");
  QProcess list;
  list.start("/usr/bin/python3",
             {"-c",
              "import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "for i in z.infolist():\n"
              "  print(i.filename, (i.external_attr >> 28) & 0xf, z.read(i).decode())\n",
              zip});
  ASSERT_TRUE(list.waitForFinished(30000));
  const QString out = QString::fromUtf8(list.readAllStandardOutput());
  EXPECT_TRUE(out.contains("Archive/a.txt 8 alpha")) << out.toStdString();
  EXPECT_TRUE(out.contains("Archive/b.txt 8 beta")) << out.toStdString();
  EXPECT_TRUE(out.contains("Archive/c.txt 10 /etc/hostname")) << out.toStdString();  // a link
}

// A file's entry holds what reading it gave, not what lstat said before: the files under /proc
// say they are empty and hold text, as a log still being written holds more than was looked
// at. A read that fails partway (/proc/self/mem at its start) fails the archive.
TEST(ShelfConverter, ZipHoldsWhatIsReadAndFailsOnAReadError) {
  ShelfFixture f;
  QFile status(f.root() + "/status.zip");
  ASSERT_TRUE(status.open(QIODevice::WriteOnly));
  EXPECT_TRUE(ShelfArchive::writeZip(status, {"/proc/self/status"}, {}));
  status.close();
  QProcess list;
  list.start("/usr/bin/python3", {"-c",
                                  "import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "print(z.testzip(), z.read('status').decode().split()[0])\n",
                                  status.fileName()});
  ASSERT_TRUE(list.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(list.readAllStandardOutput()), "None Name:\n")
      << list.readAllStandardError().toStdString();

  QFile broken(f.root() + "/mem.zip");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  EXPECT_FALSE(ShelfArchive::writeZip(broken, {"/proc/self/mem"}, {}));
}

TEST(ShelfConverter, MakesAClipSmallerWithin720p) {
  const QString ffmpeg = ShelfConverter::ffmpegPath();
  if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is missing";
  ShelfFixture f;
  const QString clip = f.root() + "/Clip.mov";
  QProcess make;
  make.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                      "testsrc=size=1920x1080:rate=10", "-t", "1", "-pix_fmt", "yuv420p", clip});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_TRUE(QFileInfo::exists(clip));

  const QString out = ShelfConverter::exportVideo(clip, true);
  ASSERT_EQ(QFileInfo(out).fileName(), "Clip (smaller).mp4");
  QProcess probe;
  probe.start(ffmpeg, {"-hide_banner", "-i", out});
  probe.waitForFinished(30000);
  const QString info = QString::fromUtf8(probe.readAllStandardError());
  EXPECT_TRUE(info.contains("1280x720")) << info.toStdString();
}

// A converted video is kept only when ffprobe finds a video stream as long as the source's.
TEST(ShelfConverter, OnlyACompleteVideoIsKept) {
  const QString ffmpeg = ShelfConverter::ffmpegPath();
  if (ffmpeg.isEmpty() || ShelfConverter::ffprobePath().isEmpty()) {
    GTEST_SKIP() << "ffmpeg is missing";
  }
  ShelfFixture f;
  const QString clip = f.root() + "/Clip.mov";
  QProcess make;
  make.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                      "testsrc=size=640x360:rate=25", "-t", "4", "-pix_fmt", "yuv420p", clip});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_TRUE(QFileInfo::exists(clip));
  const auto source = ShelfConverter::probeVideo(clip);
  ASSERT_TRUE(source && source->hasVideo);
  EXPECT_NEAR(source->duration, 4.0, 0.1);

  // What a full disk leaves: ffmpeg's output cut off, or a copy shorter than its source.
  // Neither is accepted.
  const QString cut = f.root() + "/Cut.mp4";
  const QString shorter = f.root() + "/Short.mp4";
  make.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-i", clip, "-t", "1", shorter});
  ASSERT_TRUE(make.waitForFinished(120000));
  make.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-i", clip, cut});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_TRUE(QFile::resize(cut, 8192));
  const auto cutProbe = ShelfConverter::probeVideo(cut);
  EXPECT_FALSE(cutProbe && ShelfConverter::isCompleteCopy(*cutProbe, source));
  const auto shortProbe = ShelfConverter::probeVideo(shorter);
  ASSERT_TRUE(shortProbe);
  EXPECT_FALSE(ShelfConverter::isCompleteCopy(*shortProbe, source));
  EXPECT_FALSE(ShelfConverter::isCompleteCopy({.hasVideo = false, .duration = 4}, source));
  QFile::remove(cut);
  QFile::remove(shorter);

  // The real ffmpeg's copy is complete and kept.
  const QString out = ShelfConverter::exportVideo(clip, false);
  ASSERT_EQ(QFileInfo(out).fileName(), "Clip.mp4");
  EXPECT_TRUE(ShelfConverter::isCompleteCopy(*ShelfConverter::probeVideo(out), source));
}

// A run that produces nothing leaves the shelf alone; outputs of several files form a stack.
TEST(ShelfConverter, RunPutsOutputsOnTheShelf) {
  ShelfFixture f;
  auto store = f.makeStore();
  QStringList images;
  for (const char* name : {"x.png", "y.png"}) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    images << f.root() + "/" + name;
    image.save(images.last());
  }
  ShelfConverter::run(Conversion{Kind::image, "jpeg"}, images, *store);
  ASSERT_TRUE(waitUntil([&] { return store->itemCount() == 2; }, 30000));
  EXPECT_EQ(store->entries().size(), 1);
  ShelfConverter::run(Conversion{Kind::smallerImage, {}}, {f.file("not-an-image.png")}, *store);
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(store->itemCount(), 2);
}

// An output made from one of the shelf's own copies lies in the shelf's folder and is its own
// too: Clear deletes it with the copy. One made beside the user's own file stays the user's.
TEST(ShelfConverter, OutputsInTheShelfFolderAreTheShelfs) {
  ShelfFixture f;
  auto store = f.makeStore();
  const QString copy = ShelfFiles::writeUnique(f.shelfFolder(), "dropped.txt", "alpha");
  const QString mine = f.file("mine.txt", "beta");
  store->add({copy}, false, {copy});
  store->add({mine}, false);
  ShelfConverter::run(Conversion{Kind::zip, {}}, {copy}, *store);
  ShelfConverter::run(Conversion{Kind::zip, {}}, {mine}, *store);
  ASSERT_TRUE(waitUntil([&] { return store->itemCount() == 4; }, 30000));
  QMap<QString, bool> owned;
  for (const ShelfItem& item : store->items()) owned[item.name] = item.isOwnedCopy;
  EXPECT_EQ(owned, (QMap<QString, bool>{
                       {"dropped.txt", true}, {"dropped.zip", true}, {"mine.txt", false},
                       {"mine.zip", false}}));

  store->clear();
  EXPECT_FALSE(QFile::exists(f.shelfFolder() + "/dropped.zip"));
  EXPECT_TRUE(QDir(f.shelfFolder()).isEmpty());
  EXPECT_TRUE(QFile::exists(f.root() + "/mine.zip"));
  EXPECT_TRUE(QFile::exists(mine));
}

// An output is written under a hidden name and appears under its own only when complete; a
// failed conversion leaves nothing, and a name already taken is never replaced.
TEST(ShelfConverter, AnOutputAppearsOnlyWhenComplete) {
  ShelfFixture f;
  EXPECT_TRUE(ShelfConverter::zip({f.root() + "/missing.txt"}).isEmpty());
  EXPECT_TRUE(namesIn(f).isEmpty()) << namesIn(f).join(", ").toStdString();

  const QString notes = f.file("notes.txt", "alpha");
  f.file("notes.zip", "the user's own");
  const QString zip = ShelfConverter::zip({notes});
  EXPECT_EQ(QFileInfo(zip).fileName(), "notes 2.zip");
  EXPECT_EQ(namesIn(f), QStringList({"notes 2.zip", "notes.txt", "notes.zip"}));
}

// Quitting while a large file is compressed removes the partial archive at once; the worker
// that goes on writing never gives it a name. In a child process, as quitting closes the list
// of partial files for good.
TEST(ShelfConverterDeathTest, QuittingMidConversionLeavesNoPartialFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ShelfFixture f;
  const QString big = f.root() + "/big.bin";
  {
    QFile sparse(big);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(qint64(1) << 30));  // 1 GB of holes: quick to read
  }
  EXPECT_EXIT(
      {
        QString zip = QStringLiteral("unset");
        std::thread worker([&] { zip = ShelfConverter::zip({big}); });
        // The partial archive is there, under its hidden name only.
        const bool started = QTest::qWaitFor(
            [&] {
              const QStringList names = namesIn(f);
              return names.size() == 2 && names.first().startsWith(".big.zip") &&
                     QFileInfo(f.root() + "/" + names.first()).size() > 0;
            },
            30000);
        PartialFiles::removeAll();
        const QStringList afterQuit = namesIn(f);
        worker.join();
        const bool clean = afterQuit == QStringList{"big.bin"} &&
                           namesIn(f) == QStringList{"big.bin"} && zip.isEmpty();
        std::fprintf(stderr, "%s | %s | %s\n", started ? "started" : "never started",
                     qPrintable(afterQuit.join(", ")), qPrintable(zip));
        std::_Exit(started && clean ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "started");
}
