#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <cstring>

#include "AppDelegate.h"

// The views are in a static QML module linked into this program.
Q_IMPORT_QML_PLUGIN(TamberlynPlugin)
#include "Platform/DisplayPresence.h"
#include "Platform/OpenFileLimit.h"
#include "Platform/RendererChoice.h"
#include "Platform/SilentBuses.h"
#include "Runtime/LargeAllocations.h"

namespace {

constexpr char kUsage[] =
    "Usage: tamberlyn [--help | --version]\n"
    "\n"
    "Shows your coding agents' sessions in an island at the top of the screen, where you can\n"
    "answer their requests. A second start brings the running one's settings forward.\n"
    "\n"
    "  --help        print this help and exit\n"
    "  --version     print the version and exit\n"
    "  --take-over   give the bridge link and the login item to this copy (make install)\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything starts, and without reaching a running instance.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("tamberlyn " TAMBERLYN_VERSION "\n", stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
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
  // Qt asks for the buses as soon as it shows a window: a bus that never answers goes first.
  SilentBuses::setAside();
  QApplication app(argc, argv);
  RendererChoice::applyToThisMachine();
  AppDelegate delegate;
  if (delegate.applicationDidFinishLaunching() == AppDelegate::Launch::handedOver) return 0;
  return app.exec();
}
