#include "Harness/StyleCheck.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

namespace {

// The names under which the styles of Qt Quick Controls offer their controls. A type made in
// QML from one of them keeps the name in its class name ("Switch_QMLTYPE_12"); a template
// from QtQuick.Templates is a C++ class ("QQuickSwitch") and draws only what its user gives.
const QSet<QString> kStyleTypes = {
    "AbstractButton", "BusyIndicator", "Button", "CheckBox", "CheckDelegate", "ComboBox",
    "Control", "DelayButton", "Dial", "Dialog", "DialogButtonBox", "Drawer", "Frame",
    "GroupBox", "ItemDelegate", "Label", "Menu", "MenuBar", "MenuBarItem", "MenuItem",
    "MenuSeparator", "Page", "PageIndicator", "Pane", "Popup", "ProgressBar", "RadioButton",
    "RadioDelegate", "RangeSlider", "RoundButton", "ScrollBar", "ScrollIndicator", "ScrollView",
    "Slider", "SpinBox", "SplitView", "StackView", "SwipeDelegate", "SwipeView", "Switch",
    "SwitchDelegate", "TabBar", "TabButton", "TextArea", "TextField", "ToolBar", "ToolButton",
    "ToolSeparator", "ToolTip", "Tumbler",
};

// The type an object was made from: its class name without the suffix the QML engine gives
// types made in QML.
QString typeName(const QObject* object) {
  const QString name = QString::fromLatin1(object->metaObject()->className());
  const qsizetype cut = name.indexOf(QLatin1String("_QML"));
  return cut >= 0 ? name.left(cut) : name;
}

class Walk {
 public:
  QStringList found;

  void item(QQuickItem* item) {
    if (!item || seen_.contains(item)) return;
    seen_.insert(item);
    check(item);
    for (QObject* child : item->children()) {
      if (child->inherits("QQuickPopup")) popup(child);
    }
    for (QQuickItem* child : item->childItems()) this->item(child);
  }

 private:
  void popup(QObject* popup) {
    if (seen_.contains(popup)) return;
    seen_.insert(popup);
    check(popup);
    for (const char* part : {"background", "contentItem"}) {
      item(popup->property(part).value<QQuickItem*>());
    }
  }

  void check(const QObject* object) {
    const QString type = typeName(object);
    if (kStyleTypes.contains(type)) {
      found << QStringLiteral("%1 \"%2\"").arg(type, object->objectName());
    }
  }

  QSet<const QObject*> seen_;
};

}  // namespace

QStringList defaultStyledControls(QQuickItem* root) {
  Walk walk;
  walk.item(root);
  // Open popups live in the window's overlay, outside the tree of the item that declared them.
  if (root && root->window()) walk.item(root->window()->contentItem());
  return walk.found;
}
