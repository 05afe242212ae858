#include "Notch/RoundedBoxNode.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSGTextureMaterial>
#include <cmath>
#include <memory>
#include <utility>

RoundedBoxAxis RoundedBoxAxis::of(int pixels, int corner, bool stretches) {
  if (pixels <= 0) return {};
  if (!stretches || pixels <= 2 * corner + 1)
    return {{{0, 0}, {double(pixels), double(pixels)}}, pixels};
  const double join = corner + 0.5;
  return {{{0, 0}, {join, join}, {pixels - join, join}, {double(pixels), 2.0 * corner + 1}},
          2 * corner + 1};
}

namespace {

// The box as one mesh: a grid of the axes' stops, each cell a quad of two triangles whose
// corners it shares with its neighbours, so the rasteriser covers every pixel once.
class MeshBoxNode : public QSGGeometryNode, public RoundedBoxNode {
 public:
  MeshBoxNode() {
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0, 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(geometry);
    auto* material = new QSGTextureMaterial;
    // The picture is drawn one to one or stretched along a line of equal pixels.
    material->setFiltering(QSGTexture::Nearest);
    material->setHorizontalWrapMode(QSGTexture::ClampToEdge);
    material->setVerticalWrapMode(QSGTexture::ClampToEdge);
    setMaterial(material);
    setFlags(OwnsGeometry | OwnsMaterial);
  }

  QSGNode* node() override { return this; }

  void show(QQuickWindow* window, const QImage& picture, double ratio, const RoundedBoxAxis& across,
            const RoundedBoxAxis& down) override {
    if (!picture.isNull()) {
      // The material shows the new texture before the old one is deleted.
      const std::unique_ptr<QSGTexture> replaced = std::exchange(
          picture_, std::unique_ptr<QSGTexture>(window->createTextureFromImage(picture)));
      static_cast<QSGTextureMaterial*>(material())->setTexture(picture_.get());
      markDirty(DirtyMaterial);
    }
    if (!picture_) return;
    const QRectF inTexture = picture_->normalizedTextureSubRect();
    const int columns = int(across.stops.size());
    const int rows = int(down.stops.size());
    QSGGeometry* mesh = geometry();
    mesh->allocate(columns * rows, (columns - 1) * (rows - 1) * 6);
    QSGGeometry::TexturedPoint2D* vertex = mesh->vertexDataAsTexturedPoint2D();
    for (const RoundedBoxAxis::Stop& y : down.stops) {
      for (const RoundedBoxAxis::Stop& x : across.stops) {
        (vertex++)->set(float(x.position / ratio), float(y.position / ratio),
                        float(inTexture.x() + inTexture.width() * x.source / across.pictureLength),
                        float(inTexture.y() + inTexture.height() * y.source / down.pictureLength));
      }
    }
    quint16* index = mesh->indexDataAsUShort();
    for (int row = 0; row + 1 < rows; ++row) {
      for (int column = 0; column + 1 < columns; ++column) {
        const auto topLeft = quint16(row * columns + column);
        const auto bottomLeft = quint16(topLeft + columns);
        for (const quint16 corner : {topLeft, quint16(topLeft + 1), bottomLeft,
                                     quint16(topLeft + 1), quint16(bottomLeft + 1), bottomLeft}) {
          *index++ = corner;
        }
      }
    }
    markDirty(DirtyGeometry);
  }

 private:
  std::unique_ptr<QSGTexture> picture_;
};

// What one part of an axis paints: the picture's `source` range drawn over `target`, kept to
// `clip`. In box device pixels; sources in the picture with its transparent margin.
struct PaintedPart {
  double clipFrom, clipTo;
  double targetFrom, targetTo;
  double sourceFrom, sourceTo;
};

std::vector<PaintedPart> paintedParts(const RoundedBoxAxis& axis, int margin) {
  std::vector<PaintedPart> parts;
  for (size_t i = 0; i + 1 < axis.stops.size(); ++i) {
    const RoundedBoxAxis::Stop from = axis.stops[i];
    const RoundedBoxAxis::Stop to = axis.stops[i + 1];
    PaintedPart part{from.position, to.position, 0, 0, 0, 0};
    if (from.source == to.source) {
      // One pixel stretched over the whole axis, so that its ends are clipped away.
      part.targetTo = axis.stops.back().position;
      part.sourceFrom = std::floor(from.source) + margin;
      part.sourceTo = part.sourceFrom + 1;
    } else {
      // The whole picture placed as the box painted whole would show this part, its margin
      // reaching past the box's edge.
      part.targetFrom = from.position - from.source - margin;
      part.targetTo = part.targetFrom + axis.pictureLength + 2 * margin;
      part.sourceTo = axis.pictureLength + 2 * margin;
    }
    parts.push_back(part);
  }
  return parts;
}

// The device pixels whose centres lie in `area`, which the transform keeps upright.
QRect pixelsWithin(const QRectF& area) {
  const auto first = [](double edge) { return int(std::ceil(edge - 0.5)); };
  return QRect(QPoint(first(area.left()), first(area.top())),
               QPoint(first(area.right()) - 1, first(area.bottom()) - 1));
}

// The box painted part by part. Qt Quick's software renderer has no meshes, and QPainter
// rounds the edges of each picture it scales on its own (and differently as the clip is a
// rectangle or not). So every part is clipped to the device pixels whose centres it covers,
// shared lines splitting them exactly, and drawn past its clip: the picture keeps a
// transparent margin of one pixel that reaches beyond the box's outer edges.
class PaintedBoxNode : public QSGRenderNode, public RoundedBoxNode {
 public:
  explicit PaintedBoxNode(QQuickWindow* window) : window_(window) {}

  QSGNode* node() override { return this; }

  void show(QQuickWindow* window, const QImage& picture, double ratio, const RoundedBoxAxis& across,
            const RoundedBoxAxis& down) override {
    window_ = window;
    if (!picture.isNull()) {
      picture_ = QImage(picture.size() + QSize(2 * kMargin, 2 * kMargin),
                        QImage::Format_ARGB32_Premultiplied);
      picture_.fill(Qt::transparent);
      QPainter painter(&picture_);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(kMargin, kMargin, picture);
    }
    ratio_ = ratio;
    across_ = paintedParts(across, kMargin);
    down_ = paintedParts(down, kMargin);
    size_ = QSizeF(across.stops.back().position / ratio, down.stops.back().position / ratio);
    markDirty(DirtyMaterial);
  }

  RenderingFlags flags() const override { return BoundedRectRendering; }
  QRectF rect() const override { return QRectF(QPointF(), size_); }

  void render(const RenderState* state) override {
    auto* painter = static_cast<QPainter*>(
        window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
    if (!painter || picture_.isNull()) return;
    // The software renderer hands over the part of the window it repaints this frame, already
    // kept within the scene's clip, and leaves the painter unclipped: a box scrolled wholly out
    // of its list gets an empty part, and drawing it then would cover whatever lies there.
    const QRegion* repainted = state->clipRegion();
    if (!repainted || repainted->isEmpty()) return;
    painter->save();
    // In window coordinates: set before the box's transform.
    painter->setClipRegion(*repainted, Qt::ReplaceClip);
    const QTransform toWindow = matrix()->toTransform();
    const QTransform windowToDevice = painter->deviceTransform();
    const QTransform toDevice = toWindow * windowToDevice;
    const QTransform deviceToWindow = windowToDevice.inverted();
    const bool upright = toDevice.type() <= QTransform::TxScale;
    painter->setOpacity(inheritedOpacity());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const PaintedPart& row : down_) {
      for (const PaintedPart& column : across_) {
        painter->save();
        const QRectF clip(QPointF(column.clipFrom, row.clipFrom) / ratio_,
                          QPointF(column.clipTo, row.clipTo) / ratio_);
        if (upright) {
          painter->setClipRect(
              deviceToWindow.mapRect(QRectF(pixelsWithin(toDevice.mapRect(clip)))),
              Qt::IntersectClip);
          painter->setTransform(toWindow);
        } else {
          painter->setTransform(toWindow);
          painter->setClipRect(clip, Qt::IntersectClip);
        }
        painter->drawImage(QRectF(QPointF(column.targetFrom, row.targetFrom) / ratio_,
                                  QPointF(column.targetTo, row.targetTo) / ratio_),
                           picture_,
                           QRectF(QPointF(column.sourceFrom, row.sourceFrom),
                                  QPointF(column.sourceTo, row.sourceTo)));
        painter->restore();
      }
    }
    painter->restore();
  }

 private:
  static constexpr int kMargin = 1;

  QQuickWindow* window_;
  QImage picture_;
  double ratio_ = 1;
  std::vector<PaintedPart> across_;
  std::vector<PaintedPart> down_;
  QSizeF size_;
};

}  // namespace

RoundedBoxNode* RoundedBoxNode::create(QQuickWindow* window) {
  if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
    return new PaintedBoxNode(window);
  }
  return new MeshBoxNode;
}

RoundedBoxNode* RoundedBoxNode::of(QSGNode* node) { return dynamic_cast<RoundedBoxNode*>(node); }
