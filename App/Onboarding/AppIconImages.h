#pragma once

#include <QQuickImageProvider>

// Installed applications' icons for the views, as "image://appicon/<desktop entry ID>"
// addresses (AppIcon::forDesktopEntry). Served as pixmaps, so on the main thread, where the
// icon theme may be read.
namespace AppIconImages {

inline constexpr char kProviderName[] = "appicon";

class Provider : public QQuickImageProvider {
 public:
  Provider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}
  // The icon at the requested size (64 × 64 when none is asked for); a null pixmap when the
  // entry has no icon.
  QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace AppIconImages
