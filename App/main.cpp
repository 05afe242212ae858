#include <QApplication>

#include "AppDelegate.h"
#include "Platform/DisplayPresence.h"

int main(int argc, char** argv) {
  DisplayPresence::chooseHeadlessIfNoDisplay();
  QApplication app(argc, argv);
  AppDelegate delegate;
  if (delegate.applicationDidFinishLaunching() == AppDelegate::Launch::handedOver) return 0;
  return app.exec();
}
