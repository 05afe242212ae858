#pragma once

#include <QStringList>

class QQuickItem;

// Controls drawn in the plain look of a Qt Quick Controls style (Fusion, Basic, ...) rather
// than by the application's own components: every item below `root`, and every popup
// declared there or open in its window, whose type is one of a style's controls. Each entry
// names the type and the object. Templates (QtQuick.Templates) customised by a component are
// fine, as is any type of the application's module.
QStringList defaultStyledControls(QQuickItem* root);
