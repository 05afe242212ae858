#include "ViewsModule.h"

#include <QQmlEngine>

#include "Media/ArtworkImages.h"
#include "Onboarding/AppIconImages.h"

namespace ViewsModule {

void addTo(QQmlEngine& engine) {
  // The module's qmldir lies at :/Tamberlyn; Qt 6.4 does not look in the resources' root.
  engine.addImportPath(QStringLiteral("qrc:/"));
  // The album artworks of the now-playing views.
  engine.addImageProvider(QLatin1String(ArtworkImages::kProviderName),
                          new ArtworkImages::Provider);
  // Installed applications' own icons in the setup guide.
  engine.addImageProvider(QLatin1String(AppIconImages::kProviderName), new AppIconImages::Provider);
}

}  // namespace ViewsModule
