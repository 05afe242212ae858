#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <memory>

#include "Runtime/Clock.h"
#include "Runtime/Scheduler.h"
#include "Shelf/ShelfStore.h"
#include "Harness/TempDir.h"

// A shelf in a folder of its own, on a manual clock and scheduler, with a place for files
// dropped from elsewhere.
struct ShelfFixture {
  TempDir dir;
  ManualClock clock;
  ManualScheduler scheduler{clock};

  QString root() const { return QString::fromStdString(dir.path()); }
  QString support() const { return root() + QStringLiteral("/support"); }
  QString shelfFolder() const { return support() + QStringLiteral("/Shelf"); }

  // Writes a file below the fixture's folder and returns its path.
  QString file(const QString& name, const QByteArray& contents = "data") const {
    const QString path = root() + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(contents);
    return path;
  }

  std::unique_ptr<ShelfStore> makeStore() {
    return std::make_unique<ShelfStore>(ShelfStore::Options{support(), &clock, &scheduler});
  }
};
