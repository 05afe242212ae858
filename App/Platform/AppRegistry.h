#pragma once

#include <QSet>
#include <QString>

// The desktop's registry of installed applications, addressed by bundle identifier.
//
// On Linux an application is installed when "<identifier>.desktop" lies in one of the XDG
// application folders ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS); peers that
// ship no Linux desktop application therefore answer not installed. Bringing a running
// application to the front by identifier has no portable call there: activate() is
// unavailable and returns false.
class AppRegistry {
 public:
  virtual ~AppRegistry() = default;

  // True when an application with this identifier is installed; whether it runs is not asked.
  virtual bool isInstalled(const QString& bundleIdentifier) const = 0;
  // Brings the running application to the front; false when that did not happen.
  virtual bool activate(const QString& bundleIdentifier) = 0;

  // The registry every caller uses: the desktop's own unless a test installed another.
  static AppRegistry& shared();
  // Replaces the shared registry (nullptr restores the desktop's). The caller keeps ownership
  // and restores it before the registry goes away. Main thread, for tests.
  static void setShared(AppRegistry* registry);
};

// Reads the XDG application folders afresh on every call.
class XdgAppRegistry : public AppRegistry {
 public:
  bool isInstalled(const QString& bundleIdentifier) const override;
  bool activate(const QString&) override { return false; }
};

// A registry that knows exactly the identifiers it was given.
class FakeAppRegistry : public AppRegistry {
 public:
  QSet<QString> installed;
  QStringList activated;
  bool isInstalled(const QString& bundleIdentifier) const override {
    return installed.contains(bundleIdentifier);
  }
  bool activate(const QString& bundleIdentifier) override {
    activated << bundleIdentifier;
    return installed.contains(bundleIdentifier);
  }
};
