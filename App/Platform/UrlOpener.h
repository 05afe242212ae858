#pragma once

#include <QList>
#include <QUrl>

// Opens a web address or another application's link in the application the desktop chooses
// (xdg-open underneath). Main thread.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when the desktop could not hand the address to any application.
  virtual bool open(const QUrl& url) = 0;

  // The opener every caller uses: the desktop's own unless a test installed another.
  static UrlOpener& shared();
  // Replaces the shared opener (nullptr restores the desktop's); the caller keeps ownership.
  static void setShared(UrlOpener* opener);
};

class DesktopUrlOpener : public UrlOpener {
 public:
  bool open(const QUrl& url) override;
};

// Records every address and opens nothing.
class FakeUrlOpener : public UrlOpener {
 public:
  QList<QUrl> opened;
  bool result = true;
  bool open(const QUrl& url) override {
    opened << url;
    return result;
  }
};
