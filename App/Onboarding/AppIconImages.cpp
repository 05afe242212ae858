/*
 * Looks up a desktop entry's icon and renders it for the views; a request without two positive
 * sides, such as 32 × 0, gets 64 × 64.
 */
#include "Onboarding/AppIconImages.h"

#include "Platform/AppIcon.h"

namespace AppIconImages {

QPixmap Provider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
  const QSize wanted =
      requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(64, 64);
  const QPixmap pixmap = AppIcon::forDesktopEntry(id).pixmap(wanted);
  // The pixmap's own size, which can be smaller than the one asked for.
  if (size) *size = pixmap.size();
  return pixmap;
}

}  // namespace AppIconImages
