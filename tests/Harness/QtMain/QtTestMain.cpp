// GoogleTest entry point for application tests: a QApplication exists for the whole run,
// so models, timers, queued calls and widgets work as in the application.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "Harness/TestIsolation.h"

// The views are in a static QML module linked into this program.
Q_IMPORT_QML_PLUGIN(TamberlynPlugin)

int main(int argc, char** argv) {
  isolateTestProcess();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Views are drawn by the software renderer: no test needs a GPU, and grabs compare alike.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Tamberlyn");
  QApplication::setApplicationName("Tamberlyn");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
