#pragma once

#include <QtQml/qqmlregistration.h>

#include <QPointer>
#include <QQuickItem>

class QSGTextureProvider;

// A layer effect that fades an item's trailing edge (its right edge, or its bottom edge when not
// `horizontal`), and when asked its leading edge too, to transparent along a gradient. Used as
// `layer.effect` of the item that fades: the layer hands the item's drawing in as `source`, and
// this item shows it in thin slices, each at the opacity of the fade where it lies. Opacity nodes
// and image nodes are all it uses, so it looks the same under every renderer, software included,
// and it paints nothing over what lies behind. Only the layer renders the item, and only when the
// item changes.
// The layer must not mirror its texture (layer.textureMirroring: ShaderEffectSource.NoMirroring):
// the renderers disagree on how a mirrored texture's part is picked.
// Main thread; the scene graph nodes live on the render thread.
class EdgeFadeEffect : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(EdgeFadeEffect)
  // The layer's texture provider (an item); set by the layer.
  Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(bool horizontal READ horizontal WRITE setHorizontal NOTIFY horizontalChanged)
  // How many points before the trailing edge the fade begins.
  Q_PROPERTY(qreal fadeLength READ fadeLength WRITE setFadeLength NOTIFY fadeLengthChanged)
  // 1: the edge itself is transparent; 0: nothing fades.
  Q_PROPERTY(qreal strength READ strength WRITE setStrength NOTIFY strengthChanged)
  // The same for the leading edge (top, or left when `horizontal`); 0 by default.
  Q_PROPERTY(qreal leadingFadeLength READ leadingFadeLength WRITE setLeadingFadeLength NOTIFY
                 leadingFadeLengthChanged)
  Q_PROPERTY(qreal leadingStrength READ leadingStrength WRITE setLeadingStrength NOTIFY
                 leadingStrengthChanged)

 public:
  explicit EdgeFadeEffect(QQuickItem* parent = nullptr);

  QObject* source() const { return source_; }
  void setSource(QObject* source);
  bool horizontal() const { return horizontal_; }
  void setHorizontal(bool horizontal);
  qreal fadeLength() const { return fadeLength_; }
  void setFadeLength(qreal length);
  qreal strength() const { return strength_; }
  void setStrength(qreal strength);
  qreal leadingFadeLength() const { return leadingFadeLength_; }
  void setLeadingFadeLength(qreal length);
  qreal leadingStrength() const { return leadingStrength_; }
  void setLeadingStrength(qreal strength);

 Q_SIGNALS:
  void sourceChanged();
  void horizontalChanged();
  void fadeLengthChanged();
  void strengthChanged();
  void leadingFadeLengthChanged();
  void leadingStrengthChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

 private:
  QPointer<QObject> source_;
  QPointer<QSGTextureProvider> watched_;  // whose textureChanged asks for a new frame
  bool horizontal_ = false;
  qreal fadeLength_ = 0;
  qreal strength_ = 1;
  qreal leadingFadeLength_ = 0;
  qreal leadingStrength_ = 0;
};
