#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

// Runs `task` on the Qt main thread on a later turn of its event loop, from any thread.
// With a context object the task is dropped when the context has been destroyed by then.
inline void postToMain(std::function<void()> task) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

inline void postToMain(QObject* context, std::function<void()> task) {
  QPointer<QObject> guard(context);
  postToMain([guard, task = std::move(task)] {
    if (guard) task();
  });
}
