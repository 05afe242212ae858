#include <gtest/gtest.h>

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "ViewsModule.h"

namespace {

// The views' module is linked in and its singletons resolve from a plain engine.
TEST(QmlModule, ImportsTheViewsModuleWithItsTokens) {
  QQmlEngine engine;
  ViewsModule::addTo(engine);
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport Tamberlyn\nQtObject { property color c: DS.islandBlack }",
      QUrl("qrc:/QmlModuleTest.qml"));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  EXPECT_EQ(object->property("c").value<QColor>(), QColor(Qt::black));
}

}  // namespace
