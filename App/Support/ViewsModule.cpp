#include "Support/ViewsModule.h"

#include <QQmlEngine>

namespace ViewsModule {

void addTo(QQmlEngine& engine) {
  // The module's qmldir lies at :/Tamberlyn; Qt 6.4 does not look in the resources' root.
  engine.addImportPath(QStringLiteral("qrc:/"));
}

}  // namespace ViewsModule
