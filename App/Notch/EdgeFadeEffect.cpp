#include "Notch/EdgeFadeEffect.h"

#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTextureProvider>
#include <QSGTransformNode>
#include <algorithm>
#include <cmath>

#include "Notch/IslandLook.h"

namespace {

// The slices' root. The layer's texture is dynamic: whoever draws it brings it up to date
// before each frame, which is what preprocess() is for, and redraws the slices when it changed
// (a renderer that repaints only what changed would otherwise keep the old pixels).
// A transform node that moves nothing, not a plain node: the software renderer remembers the
// position, clip and opacity of transform nodes only, and draws a slice added later below a
// plain node at the window's origin, unclipped.
class FadeNode : public QSGTransformNode {
 public:
  FadeNode() { setFlag(UsePreprocess); }
  void preprocess() override {
    auto* dynamic = qobject_cast<QSGDynamicTexture*>(texture);
    if (!dynamic || !dynamic->updateTexture()) return;
    for (QSGNode* slice = firstChild(); slice; slice = slice->nextSibling())
      slice->firstChild()->markDirty(QSGNode::DirtyMaterial);
  }
  QSGTexture* texture = nullptr;  // owned by the layer
};

// A slice no wider than one point steps the opacity by at most 1/64: no bands show.
constexpr int kMaxSlices = 64;
constexpr qreal kAlmostOpaque = 0.999;

}  // namespace

EdgeFadeEffect::EdgeFadeEffect(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
}

void EdgeFadeEffect::setSource(QObject* source) {
  if (source_ == source) return;
  source_ = source;
  Q_EMIT sourceChanged();
  update();
}

void EdgeFadeEffect::setHorizontal(bool horizontal) {
  if (horizontal_ == horizontal) return;
  horizontal_ = horizontal;
  Q_EMIT horizontalChanged();
  update();
}

void EdgeFadeEffect::setFadeLength(qreal length) {
  if (qFuzzyCompare(fadeLength_, length)) return;
  fadeLength_ = length;
  Q_EMIT fadeLengthChanged();
  update();
}

void EdgeFadeEffect::setStrength(qreal strength) {
  if (qFuzzyCompare(strength_, strength)) return;
  strength_ = strength;
  Q_EMIT strengthChanged();
  update();
}

void EdgeFadeEffect::setLeadingFadeLength(qreal length) {
  if (qFuzzyCompare(leadingFadeLength_, length)) return;
  leadingFadeLength_ = length;
  Q_EMIT leadingFadeLengthChanged();
  update();
}

void EdgeFadeEffect::setLeadingStrength(qreal strength) {
  if (qFuzzyCompare(leadingStrength_, strength)) return;
  leadingStrength_ = strength;
  Q_EMIT leadingStrengthChanged();
  update();
}

QSGNode* EdgeFadeEffect::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  auto* item = qobject_cast<QQuickItem*>(source_.data());
  QSGTextureProvider* provider = item && item->isTextureProvider() ? item->textureProvider() : nullptr;
  QSGTexture* texture = provider ? provider->texture() : nullptr;
  if (provider != watched_) {
    if (watched_) disconnect(watched_, nullptr, this, nullptr);
    watched_ = provider;
    // The provider lives on the render thread; a new texture asks for a new frame here.
    if (provider)
      connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update,
              Qt::QueuedConnection);
  }
  const qreal length = horizontal_ ? width() : height();
  const qreal across = horizontal_ ? height() : width();
  if (!texture || length <= 0 || across <= 0) {
    delete oldNode;
    return nullptr;
  }

  // The two fades share the length, the trailing one first.
  const qreal fade = std::clamp(fadeLength_, 0.0, length);
  const qreal strength = std::clamp(strength_, 0.0, 1.0);
  const int slices = strength > 0 && fade > 0 ? std::clamp(int(std::ceil(fade)), 1, kMaxSlices) : 0;
  const qreal trailingStart = length - (slices > 0 ? fade : 0);
  const qreal leadingFade = std::clamp(leadingFadeLength_, 0.0, trailingStart);
  const qreal leadingStrength = std::clamp(leadingStrength_, 0.0, 1.0);
  const int leadingSlices = leadingStrength > 0 && leadingFade > 0
                                ? std::clamp(int(std::ceil(leadingFade)), 1, kMaxSlices)
                                : 0;
  const qreal fadeEnd = leadingSlices > 0 ? leadingFade : 0;
  // The leading slices, the unfaded part, then the trailing slices.
  const int wanted = leadingSlices + 1 + slices;

  auto* root = static_cast<FadeNode*>(oldNode);
  if (!root) root = new FadeNode;
  root->texture = texture;
  while (root->childCount() > wanted) {
    QSGNode* last = root->lastChild();
    root->removeChildNode(last);
    delete last;
  }
  while (root->childCount() < wanted) {
    auto* opacity = new QSGOpacityNode;
    QSGImageNode* image = window()->createImageNode();
    image->setOwnsTexture(false);
    // A slice added to a root already drawn is visited by the renderer at once: it must have
    // its texture by then (the fades grow by slices while shown).
    image->setTexture(texture);
    opacity->appendChildNode(image);
    opacity->setFlag(QSGNode::OwnedByParent);
    root->appendChildNode(opacity);
  }

  const QSizeF pixels = texture->textureSize();
  // The part of the item from `from` to `to` along its length, in points and in the texture.
  auto place = [&](QSGNode* node, qreal from, qreal to, qreal opacity) {
    auto* opacityNode = static_cast<QSGOpacityNode*>(node);
    opacityNode->setOpacity(opacity);
    auto* image = static_cast<QSGImageNode*>(opacityNode->firstChild());
    const QRectF area = horizontal_ ? QRectF(from, 0, to - from, across)
                                    : QRectF(0, from, across, to - from);
    const QRectF inTexture(area.x() / width() * pixels.width(), area.y() / height() * pixels.height(),
                           area.width() / width() * pixels.width(),
                           area.height() / height() * pixels.height());
    image->setTexture(texture);
    image->setRect(area);
    image->setSourceRect(inTexture);
    image->setFiltering(QSGTexture::Linear);
  };
  QSGNode* node = root->firstChild();
  // The leading fade is the trailing one seen from the other end.
  const qreal leadingStep = leadingSlices > 0 ? leadingFade / leadingSlices : 0;
  for (int i = 0; i < leadingSlices; ++i, node = node->nextSibling()) {
    const qreal from = i * leadingStep;
    place(node, from, from + leadingStep,
          IslandLook::edgeFade(length - from - leadingStep, leadingStep, length, leadingFade,
                               leadingStrength));
  }
  // Just under 1: the software renderer takes a fully opaque picture without an alpha channel
  // for one that hides what lies behind it, and skips drawing that, so the desktop would show
  // through the island wherever the list is transparent.
  place(node, fadeEnd, trailingStart, kAlmostOpaque);
  const qreal step = slices > 0 ? fade / slices : 0;
  for (int i = 0; i < slices; ++i) {
    node = node->nextSibling();
    const qreal from = trailingStart + i * step;
    // Each slice takes the fade's mean over its width, as a continuous mask would.
    place(node, from, from + step, IslandLook::edgeFade(from, step, length, fade, strength));
  }
  return root;
}
