// GoogleTest entry point for application tests: a QApplication exists for the whole run,
// so models, timers, queued calls and widgets work as in the application.
#include <gtest/gtest.h>

#include <QApplication>

#include "Support/TestIsolation.h"

int main(int argc, char** argv) {
  isolateTestProcess();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Tamberlyn");
  QApplication::setApplicationName("Tamberlyn");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
