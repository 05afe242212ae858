#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

#include "AppDelegate.h"
#include "CommandLine.h"

// The views are in a static QML module linked into this program.
Q_IMPORT_QML_PLUGIN(TamberlynPlugin)
#include "Platform/DisplayPresence.h"
#include "Platform/OpenFileLimit.h"
#include "Platform/RendererChoice.h"
#include "Platform/SilentBuses.h"
#include "Platform/UnixSignals.h"
#include "Runtime/LargeAllocations.h"

int main(int argc, char** argv) {
  // Answered before anything starts, and without reaching a running instance.
  const CommandLine::Reading arguments = CommandLine::read(argc, argv);
  switch (arguments.action) {
    case CommandLine::Action::printHelp:
      std::fputs(CommandLine::kUsage, stdout);
      return 0;
    case CommandLine::Action::printVersion:
      std::fputs("tamberlyn " TAMBERLYN_VERSION "\n", stdout);
      return 0;
    case CommandLine::Action::refuse:
      std::fprintf(stderr, "tamberlyn: %s\n\n%s", arguments.problem.c_str(), CommandLine::kUsage);
      return 2;
    case CommandLine::Action::takeOver: {
      // `make install` hands the bridge link and the login item to the copy it installed,
      // even while a copy from the checkout runs, and with no display.
      QCoreApplication app(argc, argv);
      AppDelegate::takeOverFromOtherCopies();
      return 0;
    }
    case CommandLine::Action::run:
      break;
  }
  // A quit asked for while the program starts (the buses checked, Qt set up) waits for it.
  UnixSignals::holdUntilHandled();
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
  switch (delegate.applicationDidFinishLaunching()) {
    case AppDelegate::Launch::handedOver:
      return 0;
    case AppDelegate::Launch::notReached:
      return 1;
    case AppDelegate::Launch::running:
    case AppDelegate::Launch::testHost:
      break;
  }
  const int status = app.exec();
  delegate.applicationDidEnd();
  return status;
}
