#pragma once

#include <QImage>
#include <vector>

class QQuickWindow;
class QSGNode;

// One axis of a rounded box as it is drawn from the box's small picture: between two stops the
// picture is shown one to one, or one column (row) of it is stretched. Positions are device
// pixels from the box's start, sources are pixels of the picture.
//
// A stretched axis joins its ends to the stretched pixel at that pixel's centre: on either side
// of a join every point shows what the box painted whole would show there, so where the
// renderer puts a pixel whose centre lies near the join does not change its colour.
struct RoundedBoxAxis {
  struct Stop {
    double position = 0;
    double source = 0;
    bool operator==(const Stop&) const = default;
  };

  // An axis of `pixels` device pixels whose corners reach `corner` pixels in from either end:
  // both ends as painted and one pixel between them stretched, or, when `stretches` is false
  // or the axis is too short, the whole axis painted.
  static RoundedBoxAxis of(int pixels, int corner, bool stretches);

  std::vector<Stop> stops;  // from 0 to the axis' length, two or four
  int pictureLength = 0;    // of the picture along this axis
};

// The scene-graph node of a rounded box: one node that draws the whole box from its picture,
// so that under any transform no edge between its parts can open or overlap. Under Qt Quick's
// hardware renderers it is one geometry, every part's quad sharing its corners with its
// neighbours; under the software renderer it paints the parts with QPainter, each clipped to
// its share of the pixels, the shares split along the same lines. Render thread (or the main
// thread while it waits for the scene graph).
class RoundedBoxNode {
 public:
  // A node for the renderer of `window`.
  static RoundedBoxNode* create(QQuickWindow* window);
  // The RoundedBoxNode of a node `create` made.
  static RoundedBoxNode* of(QSGNode* node);
  virtual ~RoundedBoxNode() = default;

  virtual QSGNode* node() = 0;
  // Shows `picture` (at `ratio` device pixels per point) drawn along `across` and `down`. A
  // null picture keeps the one shown before.
  virtual void show(QQuickWindow* window, const QImage& picture, double ratio,
                    const RoundedBoxAxis& across, const RoundedBoxAxis& down) = 0;
};
