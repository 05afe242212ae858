/*
 * Reduces a picture to a small grid of scored pixels and turns the chosen ones into display
 * colours. Scores and hue distances use the pixels' own values; colourOf adjusts saturation and
 * brightness only after the choice, so its boost cannot change which pixel wins. Nothing is kept
 * between calls.
 */
#include "Media/ArtworkPalette.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ArtworkPalette {

namespace {

constexpr int kThumbnail = 12;
constexpr double kSaturationWeight = 0.7;
constexpr double kBrightnessWeight = 0.3;
constexpr double kDarkBrightness = 0.15;
// The two weights add up to 1, so this puts every dark pixel below zero and behind every brighter
// one: at most 0.7 + 0.045 - 1 = -0.255.
constexpr double kDarkPenalty = 1.0;
constexpr double kSecondaryScoreFloor = 0.45;
constexpr double kSecondaryHueDistance = 0.08;
constexpr double kColouredSaturation = 0.18;

struct Swatch {
  double hue = 0;
  double saturation = 0;
  double brightness = 0;
  double score = 0;
};

QColor colourOf(const Swatch& swatch) {
  if (swatch.saturation >= kColouredSaturation) {
    // A saturation of 0.3 becomes 0.345 and is lifted to 0.45; 0.8 becomes 0.92 and is held at
    // 0.85.
    return QColor::fromHsvF(float(swatch.hue),
                            float(std::clamp(swatch.saturation * 1.15, 0.45, 0.85)),
                            float(std::max(swatch.brightness, 0.82)), 1.0f);
  }
  const auto level = float(std::max(swatch.brightness, 0.78));
  return QColor::fromRgbF(level, level, level, 1.0f);
}

// Hues run from 0 to 1 and wrap round, so 0.95 and 0.05 are 0.1 apart, not 0.9.
double hueDistance(double a, double b) {
  const double d = std::abs(a - b);
  return std::min(d, 1.0 - d);
}

}  // namespace

QList<QColor> defaultPalette() {
  return {QColor::fromRgbF(1, 1, 1, 1), QColor::fromRgbF(0.75f, 0.75f, 0.75f, 1)};
}

std::optional<QList<QColor>> palette(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  // Premultiplied like the thumbnail the colours were tuned on; then alpha is ignored.
  const QImage thumbnail =
      image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
          .scaled(kThumbnail, kThumbnail, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (thumbnail.isNull()) return std::nullopt;

  std::vector<Swatch> swatches;
  swatches.reserve(kThumbnail * kThumbnail);
  for (int y = 0; y < kThumbnail; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(thumbnail.constScanLine(y));
    for (int x = 0; x < kThumbnail; ++x) {
      const QColor colour(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
      Swatch swatch;
      // Qt gives -1 for the hue of a grey; it counts as 0 round the circle.
      swatch.hue = std::max(0.0, double(colour.hsvHueF()));
      swatch.saturation = colour.hsvSaturationF();
      swatch.brightness = colour.valueF();
      swatch.score = swatch.saturation * kSaturationWeight + swatch.brightness * kBrightnessWeight;
      if (swatch.brightness < kDarkBrightness) swatch.score -= kDarkPenalty;
      swatches.push_back(swatch);
    }
  }
  // Stable, so equal scores keep their row order.
  std::stable_sort(swatches.begin(), swatches.end(),
                   [](const Swatch& a, const Swatch& b) { return a.score > b.score; });

  const Swatch& primary = swatches.front();
  const Swatch* secondary = nullptr;
  for (const Swatch& swatch : swatches) {
    // A negative best score puts the floor above it (-0.3 gives -0.135), so an all-dark picture
    // has no second swatch and takes the fallback below.
    if (swatch.score > kSecondaryScoreFloor * primary.score &&
        hueDistance(swatch.hue, primary.hue) > kSecondaryHueDistance) {
      secondary = &swatch;
      break;
    }
  }
  if (secondary) return QList<QColor>{colourOf(primary), colourOf(*secondary)};
  return QList<QColor>{
      colourOf(primary),
      QColor::fromHsvF(float(primary.hue), float(std::max(primary.saturation * 0.55, 0.2)), 1.0f,
                       1.0f)};
}

}  // namespace ArtworkPalette
