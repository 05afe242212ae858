#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QQuickPaintedItem>

// The square picture of one shelf file. It shows a thumbnail once one is made, until then the
// file's icon from the icon theme; `missing` tells the view to draw the question mark (the file
// is gone) or a plain document glyph (no thumbnail and no themed icon).
//
// Thumbnails are made off the UI thread, one request per file and size at a time: the
// freedesktop thumbnail cache first, then a scaled read of an image, the first page of a PDF
// (pdftoppm) or one frame of a video (ffmpeg), each outside program with a time-out; images
// larger than the caps are not decoded. The plain layout fits the picture with rounded corners
// of 6; the card layout draws a rounded card of 7, kCardMargin inside the item so that its
// shadow (black at 0.35, 1 down) fits, and fits an icon with 5 of padding. A card is turned by
// `tilt` degrees (clockwise, about the item's centre) as it is painted, so its edges are smooth
// in every renderer (the software one does not smooth a turned item).
class ShelfThumbnail : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
  Q_PROPERTY(bool card READ card WRITE setCard NOTIFY cardChanged)
  Q_PROPERTY(qreal tilt READ tilt WRITE setTilt NOTIFY tiltChanged)
  Q_PROPERTY(bool hasThumbnail READ hasThumbnail NOTIFY pictureChanged)
  Q_PROPERTY(bool hasIcon READ hasIcon NOTIFY pictureChanged)
  // The file cannot be found: the view draws "questionmark.square.dashed".
  Q_PROPERTY(bool missing READ missing NOTIFY pictureChanged)

 public:
  static constexpr qreal kCardMargin = 2;
  explicit ShelfThumbnail(QQuickItem* parent = nullptr);
  ~ShelfThumbnail() override;

  QString path() const { return path_; }
  void setPath(const QString& path);
  bool card() const { return card_; }
  void setCard(bool card);
  qreal tilt() const { return tilt_; }
  void setTilt(qreal tilt);
  bool hasThumbnail() const { return !thumbnail_.isNull(); }
  bool hasIcon() const { return !icon_.isNull(); }
  bool missing() const { return missing_; }

  void paint(QPainter* painter) override;

  // The thumbnail of `path` within `side` × `side` pixels, or a null image. Blocking; any
  // thread but the UI thread.
  static QImage makeThumbnail(const QString& path, int side);

 Q_SIGNALS:
  void pathChanged();
  void cardChanged();
  void tiltChanged();
  void pictureChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void reload();

  QString path_;
  bool card_ = false;
  qreal tilt_ = 0;
  bool missing_ = true;
  QImage thumbnail_;
  QImage icon_;
  quint64 request_ = 0;  // the latest request; older results are dropped
  int requestedSide_ = 0;  // pixels of the latest request
};
