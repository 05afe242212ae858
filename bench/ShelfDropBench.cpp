// Dropping 200 files on the island at once: the drop is read, the shelf adds and saves them,
// and the shelf tab shows them as one stack; the stack is then split into 200 tiles whose
// thumbnails are made off the main thread. Reports the longest gap between two turns of the
// main event loop from the drop until every tile has its thumbnail (or 20 s passed), and how
// long the drop call itself held the main thread. Dropping 10,000 small files: the same from
// the drop until the shelf holds them all and two more seconds have passed.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "Shelf/ShelfStore.h"
#include "Shelf/ShelfThumbnail.h"
#include "Shelf/ShelfViews.h"
#include "ViewsModule.h"

namespace {

constexpr int kPhotos = 200;
constexpr int kManyFiles = 10000;
constexpr int kLimitMs = 20000;
constexpr int kSettleMs = 2000;

// The thumbnails the view has made (the row creates tiles only near its visible part), and
// how many of them show their picture.
void countThumbnails(QQuickItem* item, int* made, int* shown) {
  if (auto* thumbnail = qobject_cast<ShelfThumbnail*>(item); thumbnail && thumbnail->isVisible()) {
    ++*made;
    *shown += thumbnail->hasThumbnail();
  }
  for (QQuickItem* child : item->childItems()) countThumbnails(child, made, shown);
}

// Photos whose thumbnails are made and shown, or many small text files that only stack.
void BM_ShelfDrop(benchmark::State& state) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  const int files = int(state.range(0));
  const bool photos = files == kPhotos;
  QTemporaryDir dir;
  QList<QUrl> urls;
  for (int i = 0; i < files; ++i) {
    const QString path = dir.filePath(QStringLiteral("file-%1.%2").arg(i).arg(photos ? "jpg" : "txt"));
    if (photos) {
      QImage image(800, 600, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i % 360, 200, 200));
      image.save(path, "JPEG");
    } else {
      QFile file(path);
      if (file.open(QIODevice::WriteOnly)) file.write("text\n");
    }
    urls << QUrl::fromLocalFile(path);
  }

  double longestGapMs = 0, dropMs = 0;
  int shown = 0;
  for (auto _ : state) {
    ShelfStore store({.supportDirectory = dir.filePath("support")});
    ShelfViews views(store, {.desktop = {.open = [](const QUrl&) {}}});
    QQmlEngine engine;
    ViewsModule::addTo(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tamberlyn\nShelfPanel { width: 600 }", QUrl());
    std::unique_ptr<QQuickItem> panel(qobject_cast<QQuickItem*>(component.create()));
    if (!panel) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      return;
    }
    panel->setProperty("views", QVariant::fromValue(&views));
    QQuickWindow window;
    window.resize(640, 200);
    panel->setParentItem(window.contentItem());
    window.show();

    QMimeData data;
    data.setUrls(urls);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer turn;
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longestGapMs = std::max(longestGapMs, double(now - last) / 1e6);
      last = now;
    });
    turn.start();
    QElapsedTimer dropTime;
    dropTime.start();
    views.drop(data);
    dropMs = double(dropTime.nsecsElapsed()) / 1e6;
    last = clock.nsecsElapsed();

    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (!photos) {
        if (store.itemCount() == files && !check.property("settling").toBool()) {
          check.setProperty("settling", true);
          QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
        }
        return;
      }
      if (store.itemCount() == files && store.entries().size() == 1) {
        store.split(store.entries().first().id);
      }
      int made = 0;
      shown = 0;
      countThumbnails(window.contentItem(), &made, &shown);
      if (store.entries().size() == files && made > 1 && shown == made) loop.quit();
    });
    check.start(50);
    QTimer::singleShot(kLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  state.counters["longest_gap_ms"] = longestGapMs;
  state.counters["drop_call_ms"] = dropMs;
  if (photos) state.counters["thumbnails_shown"] = shown;
}

}  // namespace

BENCHMARK(BM_ShelfDrop)->Arg(kPhotos)->Arg(kManyFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
