#pragma once

class QQmlEngine;

// The application's views are one QML module, "Tamberlyn", compiled into the program's
// resources. Every engine that shows them is prepared here first.
namespace ViewsModule {

// Lets `engine` resolve `import Tamberlyn` from the resources. Main thread only.
void addTo(QQmlEngine& engine);

}  // namespace ViewsModule
