#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <optional>

// Two colours taken from an album artwork for the waveform and the card's glow. Pure; safe on
// any thread.
namespace ArtworkPalette {

// White and a grey of white level 0.75: the colours of a track without usable artwork.
QList<QColor> defaultPalette();

// The picture squeezed to 12 × 12 pixels; each pixel scored by saturation × 0.7 + brightness
// × 0.3, less 1 below brightness 0.15. The first colour comes from the best pixel, the second
// from the best one that scores more than 0.45 of it with a hue more than 0.08 away round the
// circle, else from the first one's hue, paler. Saturated swatches are boosted (saturation
// within 0.45…0.85, brightness at least 0.82), grey ones become greys of level at least 0.78.
// Nothing for a null image.
std::optional<QList<QColor>> palette(const QImage& image);

}  // namespace ArtworkPalette
