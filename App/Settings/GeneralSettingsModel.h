#pragma once

#include <qqmlintegration.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include "Settings/SettingsServices.h"

// The General page: starting at login, the island's style, updates, opening on hover with its
// delay, haptics, the screens with an island and the drawn notch's width. Every control writes
// its preference at once; the island follows the preferences by itself.
//
// The launch-at-login switch shows what is registered: it is read when the page is shown and
// read again after every change, so a change the system refused springs back. Main thread.
class GeneralSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the settings window")
  Q_PROPERTY(
      bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
  // 0 black, 1 glass: the segments' order.
  Q_PROPERTY(int islandStyle READ islandStyle WRITE setIslandStyle NOTIFY islandStyleChanged)
  Q_PROPERTY(bool openOnHover READ openOnHover WRITE setOpenOnHover NOTIFY openOnHoverChanged)
  Q_PROPERTY(double hoverDelay READ hoverDelay WRITE setHoverDelay NOTIFY hoverDelayChanged)
  Q_PROPERTY(QString hoverDelayText READ hoverDelayText NOTIFY hoverDelayChanged)
  Q_PROPERTY(
      bool hapticsEnabled READ hapticsEnabled WRITE setHapticsEnabled NOTIFY hapticsEnabledChanged)
  // Linux has no pointing device that taps back: the switch is shown off and disabled, and
  // the section's footer says why.
  Q_PROPERTY(bool hapticsAvailable READ hapticsAvailable CONSTANT)
  Q_PROPERTY(QString islandFooter READ islandFooter CONSTANT)
  Q_PROPERTY(QStringList displayChoices READ displayChoices CONSTANT)
  Q_PROPERTY(
      int displayChoice READ displayChoice WRITE setDisplayChoice NOTIFY displayChoiceChanged)
  Q_PROPERTY(double notchWidth READ notchWidth WRITE setNotchWidth NOTIFY notchWidthChanged)
  Q_PROPERTY(QString notchWidthText READ notchWidthText NOTIFY notchWidthChanged)
  Q_PROPERTY(bool updatesConfigured READ updatesConfigured CONSTANT)
  Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)
  Q_PROPERTY(QString updateButtonTitle READ updateButtonTitle NOTIFY versionTextChanged)

 public:
  GeneralSettingsModel(const SettingsServices& services, QObject* parent = nullptr);

  bool launchAtLogin() const { return launchAtLogin_; }
  // Registers or unregisters the login item, then shows what is registered now.
  void setLaunchAtLogin(bool value);
  int islandStyle() const;
  void setIslandStyle(int index);
  bool openOnHover() const;
  void setOpenOnHover(bool value);
  double hoverDelay() const;
  void setHoverDelay(double seconds);
  // The delay in whole milliseconds (halves away from zero) and " ms": "50 ms".
  QString hoverDelayText() const;
  bool hapticsEnabled() const;
  void setHapticsEnabled(bool value);
  bool hapticsAvailable() const { return false; }
  QString islandFooter() const;
  QStringList displayChoices() const;
  int displayChoice() const;
  void setDisplayChoice(int index);
  double notchWidth() const;
  void setNotchWidth(double points);
  // The width cut to a whole number and " pt": "140 pt".
  QString notchWidthText() const;
  bool updatesConfigured() const;
  // "Version 1.2" or, with an update found, "Version 1.3 is ready".
  QString versionText() const;
  // "Install…" with an update found, else "Check Now".
  QString updateButtonTitle() const;

  // The page comes on screen: reads the login item again.
  void pageShown();
  Q_INVOKABLE void checkForUpdates();

  static QString delayText(double seconds);
  static QString widthText(double points);

 Q_SIGNALS:
  void launchAtLoginChanged();
  void islandStyleChanged();
  void openOnHoverChanged();
  void hoverDelayChanged();
  void hapticsEnabledChanged();
  void displayChoiceChanged();
  void notchWidthChanged();
  void versionTextChanged();

 private:
  void readLaunchAtLogin();

  const SettingsServices services_;
  bool launchAtLogin_ = false;
};
