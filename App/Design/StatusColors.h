#pragma once

#include <QColor>

// The system colours of the dark appearance that the island's symbols, texts and rings draw
// with on its dark background. Pure; any thread.
namespace StatusColors {

inline QColor green() { return QColor::fromRgbF(0.19f, 0.82f, 0.35f); }
inline QColor red() { return QColor::fromRgbF(1.0f, 0.27f, 0.23f); }
inline QColor yellow() { return QColor::fromRgbF(1.0f, 0.84f, 0.04f); }
inline QColor orange() { return QColor::fromRgbF(1.0f, 0.62f, 0.04f); }
// The finished agent's check mark.
inline QColor successGreen() { return QColor::fromRgbF(0.2f, 0.84f, 0.42f); }

}  // namespace StatusColors
