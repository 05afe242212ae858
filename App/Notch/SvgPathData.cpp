/*
 * Turns SVG path text into a QPainterPath, handling the commands M, L, H, V, A and Z in either
 * case. Reader splits the text into letters and numbers, and parse() loops over them, keeping the
 * current point and the subpath's start so that relative coordinates and closing work. Arcs go
 * through arcTo(), which converts them to the centre form QPainterPath draws. Any error gives an
 * empty path, never the part read so far, and empty text gives the same result.
 */
#include "Notch/SvgPathData.h"

#include <QTransform>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

class Reader {
 public:
  // Keeps a reference, so the string has to outlive the reader.
  explicit Reader(const QString& data) : data_(data) {}

  void skipSeparators() {
    while (at_ < data_.size() && (data_[at_].isSpace() || data_[at_] == u',')) ++at_;
  }
  bool atEnd() {
    skipSeparators();
    return at_ >= data_.size();
  }
  // The next command letter, if a letter comes next.
  std::optional<QChar> command() {
    skipSeparators();
    if (at_ < data_.size() && data_[at_].isLetter()) return data_[at_++];
    return std::nullopt;
  }
  bool startsNumber() {
    skipSeparators();
    if (at_ >= data_.size()) return false;
    const QChar c = data_[at_];
    return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
  }
  // Reads the longest number at the current position and moves past it only on success. Numbers
  // need no separator: "10-5" gives 10 and -5, and "1.5.5" gives 1.5 and .5, because a second dot
  // ends the first number.
  std::optional<double> number() {
    if (!startsNumber()) return std::nullopt;
    qsizetype end = at_;
    if (data_[end] == u'-' || data_[end] == u'+') ++end;
    bool dot = false;
    bool digits = false;
    while (end < data_.size() && (data_[end].isDigit() || (data_[end] == u'.' && !dot))) {
      dot = dot || data_[end] == u'.';
      digits = digits || data_[end].isDigit();
      ++end;
    }
    if (end < data_.size() && (data_[end] == u'e' || data_[end] == u'E')) {
      // The exponent counts only if a digit follows, otherwise the letter is left for command():
      // "2e3" is 2000, while "2e" yields 2 and leaves the "e".
      qsizetype exponent = end + 1;
      if (exponent < data_.size() && (data_[exponent] == u'-' || data_[exponent] == u'+'))
        ++exponent;
      if (exponent < data_.size() && data_[exponent].isDigit()) {
        end = exponent;
        while (end < data_.size() && data_[end].isDigit()) ++end;
      }
    }
    if (!digits) return std::nullopt;
    bool ok = false;
    const double value = data_.mid(at_, end - at_).toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    at_ = end;
    return value;
  }

 private:
  const QString& data_;
  qsizetype at_ = 0;
};

// The signed angle from u to v, between -pi and pi, from their cross and dot products; the lengths
// don't matter.
double angleBetween(double ux, double uy, double vx, double vy) {
  return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// An elliptical arc from the path's current point to `to`, by the endpoint-to-centre
// conversion of the SVG rules (radii too small for the chord are scaled up).
void arcTo(QPainterPath& path, double rx, double ry, double rotation, bool largeArc, bool sweep,
           QPointF to) {
  const QPointF from = path.currentPosition();
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (from == to) return;
  // An ellipse without extent is drawn as a straight line, which also keeps the divisions by rx
  // and ry below from hitting zero.
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return;
  }
  const double phi = rotation * std::numbers::pi / 180;
  const double cosPhi = std::cos(phi);
  const double sinPhi = std::sin(phi);
  const double hx = (from.x() - to.x()) / 2;
  const double hy = (from.y() - to.y()) / 2;
  // Half the chord, turned into the ellipse's own axes. The steps up to the angles work in this
  // frame, whose origin is the chord's midpoint.
  const double x1 = cosPhi * hx + sinPhi * hy;
  const double y1 = -sinPhi * hx + cosPhi * hy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Above 1 the ellipse can't span both points. Radii of 1 for a chord of 10 give lambda 25, so
  // both grow fivefold to 5, just enough to reach.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After scaling, the numerator should be zero but may round to slightly below it; the lower
  // bound keeps the square root from giving NaN.
  double coefficient = std::sqrt(std::max(0.0, numerator / denominator));
  // Two ellipses fit the chord, and the sign picks one centre. From (5, 0) to (0, 5) with radii 5
  // the coefficient is 1: differing flags put the centre at (0, 0), equal flags at (5, 5).
  if (largeArc == sweep) coefficient = -coefficient;
  const double cx1 = coefficient * rx * y1 / ry;
  const double cy1 = -coefficient * ry * x1 / rx;
  const double startAngle = angleBetween(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double sweepAngle =
      angleBetween((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // angleBetween() gives the shorter way round, whatever the flags say. A full turn is added or
  // taken off when its direction is wrong: 90 degrees with sweep off becomes -270.
  if (!sweep && sweepAngle > 0) sweepAngle -= 2 * std::numbers::pi;
  if (sweep && sweepAngle < 0) sweepAngle += 2 * std::numbers::pi;

  // Drawn about the origin unrotated, then turned and moved to the centre. SVG angles turn
  // clockwise on screen, QPainterPath's anticlockwise.
  const double toDegrees = 180 / std::numbers::pi;
  QPainterPath arc;
  arc.arcMoveTo(QRectF(-rx, -ry, 2 * rx, 2 * ry), -startAngle * toDegrees);
  arc.arcTo(QRectF(-rx, -ry, 2 * rx, 2 * ry), -startAngle * toDegrees, -sweepAngle * toDegrees);
  const QPointF centre(cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2,
                       sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2);
  QTransform place;
  // QTransform applies the last call first, so the arc is turned about the origin before it is
  // moved; swapping the calls would swing the centre away.
  place.translate(centre.x(), centre.y());
  place.rotate(rotation);
  const QPainterPath placed = place.map(arc);
  // The arc's own first point is `from`; its elements after it continue the subpath.
  for (int i = 1; i < placed.elementCount(); ++i) {
    const QPainterPath::Element e = placed.elementAt(i);
    // A cubic takes three elements: this one is the first control point, the next two are the
    // second control point and the end. Hence the extra step of two.
    if (e.type == QPainterPath::CurveToElement && i + 2 < placed.elementCount()) {
      path.cubicTo(e, placed.elementAt(i + 1), placed.elementAt(i + 2));
      i += 2;
    } else if (e.type == QPainterPath::LineToElement) {
      path.lineTo(e);
    }
  }
  // Rounding in the conversion may leave the last point a hair off; the arc ends at `to`.
  if (path.currentPosition() != to) path.lineTo(to);
}

}  // namespace

namespace SvgPathData {

QPainterPath parse(const QString& data) {
  Reader reader(data);
  QPainterPath path;
  QPointF current;
  QPointF subpathStart;
  QChar command;  // null until the first command letter
  while (!reader.atEnd()) {
    if (const auto next = reader.command()) {
      command = *next;
    } else if (command.isNull() || !reader.startsNumber()) {
      // Reached by text that starts with a number, by a number after a close, and by a character
      // that is neither a letter nor the start of a number.
      return {};
    }
    // A number where a command is due repeats the last one; after a move it is a line.
    const QChar letter = command;
    const bool relative = letter.isLower();
    const QPointF origin = relative ? current : QPointF();
    // Reads exactly `count` numbers, or gives nothing if one is missing. The array holds seven,
    // the most a command takes (an arc).
    const auto numbers = [&](int count) {
      std::optional<std::array<double, 7>> values(std::array<double, 7>{});
      for (int i = 0; i < count; ++i) {
        const auto value = reader.number();
        if (!value) return decltype(values)();
        (*values)[size_t(i)] = *value;
      }
      return values;
    };
    switch (letter.toUpper().unicode()) {
      case u'M': {
        const auto v = numbers(2);
        if (!v) return {};
        current = origin + QPointF((*v)[0], (*v)[1]);
        path.moveTo(current);
        subpathStart = current;
        // Keeps the case of the move: "m1 1 2 0" moves to (1, 1), then draws a line to (3, 1).
        command = relative ? u'l' : u'L';
        break;
      }
      case u'L': {
        const auto v = numbers(2);
        if (!v) return {};
        current = origin + QPointF((*v)[0], (*v)[1]);
        path.lineTo(current);
        break;
      }
      case u'H': {
        const auto v = numbers(1);
        if (!v) return {};
        // Sets x alone, so y carries over from the current point; `origin` isn't used, as it is a
        // whole point.
        current.setX((relative ? current.x() : 0) + (*v)[0]);
        path.lineTo(current);
        break;
      }
      case u'V': {
        const auto v = numbers(1);
        if (!v) return {};
        current.setY((relative ? current.y() : 0) + (*v)[0]);
        path.lineTo(current);
        break;
      }
      case u'A': {
        const auto v = numbers(7);
        if (!v) return {};
        const QPointF to = origin + QPointF((*v)[5], (*v)[6]);
        arcTo(path, (*v)[0], (*v)[1], (*v)[2], (*v)[3] != 0, (*v)[4] != 0, to);
        current = to;
        break;
      }
      case u'Z':
        path.closeSubpath();
        // A relative command straight after a close counts from the subpath's start.
        current = subpathStart;
        // A close takes no numbers: what follows must be a command.
        command = QChar();
        break;
      default:
        return {};
    }
  }
  return path;
}

}  // namespace SvgPathData
