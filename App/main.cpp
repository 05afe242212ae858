#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include "AppDelegate.h"

// The views are in a static QML module linked into this program.
Q_IMPORT_QML_PLUGIN(TamberlynPlugin)
#include "Platform/DisplayPresence.h"
#include "Platform/OpenFileLimit.h"
#include "Platform/RendererChoice.h"

int main(int argc, char** argv) {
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
