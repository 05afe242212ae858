// Conversions of shelf files into real outputs.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include "Shelf/ShelfConverter.h"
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
