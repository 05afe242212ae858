// GoogleTest entry point for application tests: a QApplication exists for the whole run,
// so models, timers, queued calls and widgets work as in the application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include "Support/TestIsolation.h"

// The views are in a static QML module linked into this program.
Q_IMPORT_QML_PLUGIN(TamberlynPlugin)

int main(int argc, char** argv) {
  isolateTestProcess();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Tamberlyn");
  QApplication::setApplicationName("Tamberlyn");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
