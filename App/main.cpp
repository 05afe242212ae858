#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <cstring>

#include "AppDelegate.h"

// The views are in a static QML module linked into this program.
Q_IMPORT_QML_PLUGIN(TamberlynPlugin)
#include "Platform/DisplayPresence.h"
#include "Platform/OpenFileLimit.h"
#include "Platform/RendererChoice.h"
#include "Runtime/LargeAllocations.h"

int main(int argc, char** argv) {
  // `make install` hands the bridge link and the login item to the copy it installed, even
  // while a copy from the checkout runs, and with no display.
  if (argc == 2 && std::strcmp(argv[1], "--take-over") == 0) {
    QCoreApplication app(argc, argv);
    AppDelegate::takeOverFromOtherCopies();
    return 0;
  }
  LargeAllocations::returnToSystem();
  OpenFileLimit::raiseToHardLimit();
  if (!DisplayPresence::replaceWaylandPlatform() && !DisplayPresence::chooseHeadlessIfNoDisplay()) {
    DisplayPresence::chooseX11IfAvailable();
  }
  QApplication app(argc, argv);
  RendererChoice::applyToThisMachine();
  AppDelegate delegate;
  if (delegate.applicationDidFinishLaunching() == AppDelegate::Launch::handedOver) return 0;
  return app.exec();
}
