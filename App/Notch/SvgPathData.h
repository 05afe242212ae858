#pragma once

#include <QPainterPath>
#include <QString>

// SVG path data ("M 2 12 A 10 10 0 1 0 22 12 Z …") as a QPainterPath, for figures that are
// painted with QPainter rather than handed to a shape item. Knows the move, line, horizontal,
// vertical, elliptical arc and close commands, absolute and relative, with implicit repeats;
// anything else (curves, a stray letter, a missing number) gives an empty path. Pure; any
// thread.
namespace SvgPathData {

QPainterPath parse(const QString& data);

}  // namespace SvgPathData
