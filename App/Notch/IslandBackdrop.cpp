#include "Notch/IslandBackdrop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Notch/IslandLook.h"
#include "Notch/NotchShape.h"

IslandBackdrop::IslandBackdrop(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
}

void IslandBackdrop::paint(QPainter* painter, QSizeF size, const Look& look) {
  const QRectF island(kSideMargin, 0, size.width() - 2 * kSideMargin,
                      size.height() - kBottomMargin);
  if (island.width() <= 0 || island.height() <= 0) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);

  if (look.open) {
    for (int layer = 1; layer <= kShadowLayers; ++layer) {
      const QRectF spread(island.x() - 3 * layer, 8 - 2 * layer, island.width() + 6 * layer,
                          island.height() + 6 * layer);
      painter->fillPath(NotchShape::path(spread, look.topRadius, look.bottomRadius + 6),
                        QColor::fromRgbF(0, 0, 0, 0.5 / kShadowLayers / layer));
    }
  }

  const QPainterPath outline = NotchShape::path(island, look.topRadius, look.bottomRadius);
  if (look.glass) {
    painter->fillPath(outline, QColor::fromRgbF(0, 0, 0, IslandLook::kGlassTint));
    QLinearGradient shade(0, island.top(), 0, island.bottom());
    for (const auto& stop : IslandLook::glassStops(look.notchFraction))
      shade.setColorAt(stop.position, QColor::fromRgbF(0, 0, 0, stop.opacity));
    painter->fillPath(outline, shade);
  }
  const double fill = IslandLook::fillOpacity(look.glass, look.open);
  if (fill > 0) painter->fillPath(outline, QColor::fromRgbF(0, 0, 0, fill));
}

std::vector<IslandBackdrop::Piece> IslandBackdrop::pieces(QSizeF size, double devicePixelRatio,
                                                          const Look& look) {
  if (size.width() <= 0 || size.height() <= 0 || devicePixelRatio <= 0) return {};
  const double pixels = size.width() * devicePixelRatio;
  const int total = int(std::ceil(pixels));
  // Every curve lies this near either end: the margin, the outward top curve, the widest
  // shadow's bottom corner (6 points rounder and 3 points further out than the outline's)
  // and room for the antialiased edge.
  const double reach = kSideMargin + std::max(0.0, look.topRadius) +
                       std::max(0.0, look.bottomRadius) + 6 + 2;
  const int end = int(std::ceil(reach * devicePixelRatio));
  const int rightStart = int(std::floor(pixels)) - end;
  if (rightStart - end < 1) return {{0, total, total}};
  const int right = total - rightStart;
  return {{0, end, end}, {end, 1, rightStart - end}, {rightStart, right, right}};
}

QImage IslandBackdrop::paintPiece(const Piece& piece, double devicePixelRatio) const {
  // An empty piece is a transparent pixel: a node always has a texture.
  QImage image(std::max(piece.width, 1), int(std::ceil(height() * devicePixelRatio)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  if (piece.width == 0) return image;
  QPainter painter(&image);
  painter.translate(-piece.start / devicePixelRatio, 0);
  paint(&painter, size(), look_);
  return image;
}

namespace {

// The pictures' nodes, kept from frame to frame with the textures they show: the software
// renderer places a node added in the same frame as its item moves where the item was.
class BackdropNode : public QSGNode {
 public:
  static constexpr int kPieces = 3;
  // The nodes go before the textures they show.
  ~BackdropNode() override {
    while (QSGNode* child = firstChild()) {
      removeChildNode(child);
      delete child;
    }
  }

  QSGImageNode* images[kPieces] = {};
  std::unique_ptr<QSGTexture> textures[kPieces];
};

}  // namespace

QSGNode* IslandBackdrop::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  QQuickWindow* shownIn = window();
  const double ratio = shownIn ? shownIn->effectiveDevicePixelRatio() : 1;
  const std::vector<Piece> wanted = shownIn ? pieces(size(), ratio, look_) : std::vector<Piece>{};
  if (wanted.empty()) {
    delete oldNode;
    return nullptr;
  }
  auto* root = static_cast<BackdropNode*>(oldNode);
  if (!root) {
    root = new BackdropNode;
    for (QSGImageNode*& image : root->images) {
      image = shownIn->createImageNode();
      image->setOwnsTexture(false);
      // The middle column is stretched; a column of one colour per row needs no filtering.
      image->setFiltering(QSGTexture::Nearest);
      image->setFlag(QSGNode::OwnedByParent);
      root->appendChildNode(image);
    }
  }
  // Called only after a change of size or look, which changes every picture.
  for (int i = 0; i < BackdropNode::kPieces; ++i) {
    // A backdrop of one picture leaves the others empty.
    const Piece piece = i < int(wanted.size()) ? wanted[size_t(i)] : Piece{};
    const QImage image = paintPiece(piece, ratio);
    std::unique_ptr<QSGTexture> texture(shownIn->createTextureFromImage(image));
    QSGImageNode* node = root->images[i];
    node->setTexture(texture.get());
    root->textures[i] = std::move(texture);
    node->setSourceRect(QRectF(0, 0, image.width(), image.height()));
    node->setRect(QRectF(piece.start / ratio, 0, piece.stretchedTo / ratio,
                         piece.width > 0 ? image.height() / ratio : 0));
  }
  return root;
}

void IslandBackdrop::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) update();
}

void IslandBackdrop::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged) update();
}

template <typename T>
void IslandBackdrop::change(T& field, T value) {
  if (field == value) return;
  field = value;
  update();
  Q_EMIT lookChanged();
}

void IslandBackdrop::setTopRadius(double value) { change(look_.topRadius, value); }
void IslandBackdrop::setBottomRadius(double value) { change(look_.bottomRadius, value); }
void IslandBackdrop::setOpen(bool value) { change(look_.open, value); }
void IslandBackdrop::setGlass(bool value) { change(look_.glass, value); }
void IslandBackdrop::setNotchFraction(double value) { change(look_.notchFraction, value); }
