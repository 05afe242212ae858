// The thumbnails of pictures and PDF pages, made from their files: pictures in every pixel
// format a picture may be stored in show the picture's colours, never the raw bytes of its
// palette; a page shows to its edges.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QString>
#include <algorithm>

#include "Harness/TempDir.h"
#include "Shelf/ShelfThumbnail.h"

namespace {

struct PictureCase {
  const char* name;
  QImage::Format format;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class ShelfThumbnailPicture : public ::testing::TestWithParam<PictureCase> {};

// A plain red 400 × 300 picture stored in the case's format comes back as a red thumbnail of
// 104 × 78 (fitted, aspect kept).
TEST_P(ShelfThumbnailPicture, ShowsThePicturesColours) {
  TempDir dir;
  QImage picture(400, 300, GetParam().format);
  if (picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_Indexed8) {
    picture.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    picture.fill(0);
  } else {
    picture.fill(QColor(255, 0, 0));
  }
  const QString path = QString::fromStdString(dir.file(std::string(GetParam().name) + ".png"));
  ASSERT_TRUE(picture.save(path, "PNG"));

  const QImage thumbnail = ShelfThumbnail::makeThumbnail(path, 104);
  ASSERT_EQ(thumbnail.size(), QSize(104, 78));
  int wrong = 0;
  for (int y = 0; y < thumbnail.height(); ++y) {
    for (int x = 0; x < thumbnail.width(); ++x) {
      const QColor c = thumbnail.pixelColor(x, y);
      if (c.red() < 230 || c.green() > 25 || c.blue() > 25 || c.alpha() < 250) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ShelfThumbnailPicture,
    ::testing::Values(PictureCase{"onebitpalette", QImage::Format_Mono},
                      PictureCase{"eightbitpalette", QImage::Format_Indexed8},
                      PictureCase{"rgb", QImage::Format_RGB32},
                      PictureCase{"rgba", QImage::Format_ARGB32}),
    [](const auto& info) { return std::string(info.param.name); });

// A one-page PDF filled red, `width` × `height` points.
QByteArray redPdf(int width, int height) {
  const QByteArray content =
      QStringLiteral("1 0 0 rg 0 0 %1 %2 re f").arg(width).arg(height).toLatin1();
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %1 %2] /Contents 4 0 R >>")
          .arg(width)
          .arg(height)
          .toLatin1(),
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
          "\nendstream"};
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    offsets.append(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets)
    pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// A red page, upright or on its side, gives a red thumbnail whose longer side is the size asked
// for, without a white line at the edge where the shorter side was rounded up.
TEST(ShelfThumbnailPdf, ShowsThePageToItsEdges) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
    GTEST_SKIP() << "pdftoppm is not installed";
  TempDir dir;
  for (const QSize page : {QSize(595, 842), QSize(842, 595), QSize(612, 792)}) {
    SCOPED_TRACE(page.width());
    const QString path =
        QString::fromStdString(dir.file("page" + std::to_string(page.width()) + ".pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(redPdf(page.width(), page.height()));
    file.close();

    const QImage thumbnail = ShelfThumbnail::makeThumbnail(path, 104);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 104);
    int wrong = 0;
    for (int y = 0; y < thumbnail.height(); ++y) {
      for (int x = 0; x < thumbnail.width(); ++x) {
        const QColor c = thumbnail.pixelColor(x, y);
        if (c.red() < 230 || c.green() > 25 || c.blue() > 25) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << thumbnail.width() << " × " << thumbnail.height();
  }
}

}  // namespace
