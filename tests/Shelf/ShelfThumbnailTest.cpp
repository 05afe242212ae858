// The thumbnails of pictures, made from their files in every pixel format a picture may be
// stored in: each shows the picture's colours, never the raw bytes of its palette.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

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

}  // namespace
