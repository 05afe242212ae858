#include "StatusItem.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QSettings>
#include <QSystemTrayIcon>

#include "Notch/SymbolTable.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Platform/AppIcon.h"
#include "Platform/TrayPresence.h"
#include "Runtime/Clock.h"
#include "Settings/AppActivation.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsWindowController.h"
#include "Support/AppUpdater.h"
#include "Support/WhatsNew.h"

Q_LOGGING_CATEGORY(lcStatusItem, "tamberlyn.statusitem")

namespace {

constexpr int kGlyphPoints = 18;
// The side of every row's icon in the menu.
constexpr int kRowIconPoints = 16;

// `icon` as plain pixels, exactly kRowIconPoints square at 1× and 2× in each of its modes. A
// StatusNotifier host is sent a themed icon by name and draws it at its own menu size, but
// pixels as PNG data at the data's size: rows sent both ways would not line up their labels.
QIcon rowPixels(const QIcon& icon) {
  QIcon result;
  for (int scale : {1, 2}) {
    const int side = kRowIconPoints * scale;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected}) {
      // A theme may lack the larger size: what it has is scaled up to fill the square.
      const QPixmap best = icon.pixmap(QSize(side, side), 1.0, mode);
      QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      if (!best.isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QRect target(QPoint(), best.size().scaled(side, side, Qt::KeepAspectRatio));
        target.moveCenter(image.rect().center());
        painter.drawPixmap(target, best);
      }
      QPixmap pixmap = QPixmap::fromImage(image);
      pixmap.setDevicePixelRatio(scale);
      result.addPixmap(pixmap, mode);
    }
  }
  return result;
}

// Qt docks an XEmbed icon again by itself each time the tray's window changes, making the
// icon's window anew each time: a tray that comes and goes fifty times a second would leave
// the main thread little else to do. The icon follows TrayPresence instead, which tells at a
// bounded rate. The watcher is Qt's own child of the icon; where a Qt has none, nothing changes.
void stopQtFollowingTheTray(QSystemTrayIcon& icon) {
  // The platform's native interface is a plain QObject underneath.
  auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
  if (!native) return;
  for (QObject* child : icon.findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
    if (qstrcmp(child->metaObject()->className(), "QSystemTrayWatcher") == 0) {
      QObject::disconnect(native, nullptr, child, nullptr);
    }
  }
}

}  // namespace

StatusItem::StatusItem(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

StatusItem::~StatusItem() = default;

QImage StatusItem::statusGlyph(const QColor& color, int scale) {
  QImage image(kGlyphPoints * scale, kGlyphPoints * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(scale);

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // With the device pixel ratio set, the painter works in points.
  QPainterPath outline;
  outline.addRoundedRect(QRectF(2.2, 2.2, 13.6, 13.6), 3.6, 3.6);
  painter.strokePath(outline, QPen(color, 1.4));
  QPainterPath bar;
  bar.addRoundedRect(QRectF(5.4, 5.6, 7.2, 2.8), 1.4, 1.4);
  painter.fillPath(bar, color);
  painter.end();
  return image;
}

QImage StatusItem::panelGlyph(int scale) {
  // A tray does not say what colour its panel is (and a StatusNotifier host gets only the
  // pixels), so the glyph is light with a dark rim: it stands out on light and dark panels.
  const QImage rim = statusGlyph(QColor(0, 0, 0, 150), scale);
  QImage image(rim.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(scale);
  {
    // With the device pixel ratio set, the painter works in points: a rim one point wide.
    QPainter painter(&image);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        if (dx || dy) painter.drawImage(QPoint(dx, dy), rim);
      }
    }
    painter.drawImage(QPoint(0, 0), statusGlyph(Qt::white, scale));
  }
  return image;
}

QIcon StatusItem::statusImage() {
  QIcon icon;
  for (int scale : {1, 2, 3}) icon.addPixmap(QPixmap::fromImage(panelGlyph(scale)));
  return icon;
}

QString StatusItem::updateTitle(const QString& availableVersion) {
  if (availableVersion.isEmpty()) return QStringLiteral("Check for Updates\u2026");
  return QStringLiteral("Update to ") + availableVersion + QStringLiteral("\u2026");
}

QString StatusItem::whatsNewTitle(const QString& version) {
  return QStringLiteral("What's New in ") + version + QStringLiteral("\u2026");
}

void StatusItem::install() {
  if (menu_) return;
  menu_ = std::make_unique<QMenu>();

  // Each row shows the desktop's icon where its theme has one under a standard name, else our
  // own symbol in the menu's text colours, so that it shows on a desktop with no icon theme
  // too. Either way it is pixels of one size, which a StatusNotifier host draws alike.
  const QPalette palette = menu_->palette();
  const auto icon = [&palette](const char* themeName, const char* symbol) {
    if (themeName && QIcon::hasThemeIcon(QString::fromLatin1(themeName))) {
      return rowPixels(QIcon::fromTheme(QString::fromLatin1(themeName)));
    }
    return SymbolTable::icon(QString::fromLatin1(symbol), palette.color(QPalette::Text),
                             palette.color(QPalette::HighlightedText), kRowIconPoints);
  };
  const auto add = [&](const char* themeName, const char* symbol, const QString& title,
                       void (StatusItem::*slot)()) {
    QAction* action = menu_->addAction(icon(themeName, symbol), title);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  add("preferences-system", "gearshape", QStringLiteral("Settings\u2026"),
      &StatusItem::openSettings)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  // The icon naming standard has no name for a setup guide, nor for what is new.
  add(nullptr, "checklist", QStringLiteral("Setup Guide\u2026"), &StatusItem::openSetupGuide);
  add("help-about", "info.circle", QStringLiteral("About Tamberlyn"), &StatusItem::openAbout);
  whatsNewItem_ =
      add(nullptr, "sparkles", QStringLiteral("What's New\u2026"), &StatusItem::openWhatsNew);
  // Shown only once the menu finds a recent update as it opens.
  whatsNewItem_->setVisible(false);
  add("mail-message-new", "envelope", QStringLiteral("Send Feedback\u2026"),
      &StatusItem::sendFeedback);
  if (services_.updater && services_.updater->isConfigured()) {
    updateItem_ = add("system-software-update", "arrow.down.circle", updateTitle(QString()),
                      &StatusItem::checkForUpdates);
  }
  connect(menu_.get(), &QMenu::aboutToShow, this, &StatusItem::menuWillOpen);
  menu_->addSeparator();
  QAction* quit = menu_->addAction(icon("application-exit", "power"),
                                   QStringLiteral("Quit Tamberlyn"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, QCoreApplication::instance(), &QCoreApplication::quit);

  tray_ = new TrayPresence(QDBusConnection::sessionBus(), this);
  connect(tray_, &TrayPresence::presentChanged, this, &StatusItem::followTray);
  connect(tray_, &TrayPresence::xembedTrayReplaced, this, [this] {
    if (!trayIcon_) return;
    // Docked again in the tray that took over.
    trayIcon_->hide();
    trayIcon_->show();
    stopQtFollowingTheTray(*trayIcon_);
  });
  followTray();
}

void StatusItem::followTray() {
  if (tray_->isPresent() == (trayIcon_ != nullptr)) return;
  if (!tray_->isPresent()) {
    qCInfo(lcStatusItem) << "Tamberlyn: the status area went away; the menu icon is withdrawn";
    delete trayIcon_;
    trayIcon_ = nullptr;
    return;
  }
  // Made only once a tray is there: Qt settles on the kind of tray icon when it makes the first
  // one, and would keep a hidden one of the wrong kind for good.
  // The installed icon by its theme name (a StatusNotifier host may then draw it itself); the
  // panel glyph from a build folder.
  trayIcon_ = new QSystemTrayIcon(AppIcon::themed(statusImage()), this);
  trayIcon_->setToolTip(QStringLiteral("Tamberlyn"));
  trayIcon_->setContextMenu(menu_.get());
  connect(trayIcon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // A click on the icon opens the menu, as the context-menu button does.
            if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
          });
  trayIcon_->show();
  stopQtFollowingTheTray(*trayIcon_);
}

std::optional<QString> StatusItem::recentUpdate() const {
  const QDateTime now = (services_.clock ? *services_.clock : Clock::system()).now();
  if (services_.defaults) return WhatsNew::recentUpdate(*services_.defaults, now);
  QSettings defaults;
  return WhatsNew::recentUpdate(defaults, now);
}

void StatusItem::menuWillOpen() {
  if (updateItem_) updateItem_->setText(updateTitle(services_.updater->availableVersion()));
  if (!whatsNewItem_) return;
  const std::optional<QString> version = recentUpdate();
  if (version) whatsNewItem_->setText(whatsNewTitle(*version));
  whatsNewItem_->setVisible(version.has_value());
}

void StatusItem::openSettings() {
  AppActivation::bringForward(SettingsWindowController::shared().window());
}

void StatusItem::openSetupGuide() {
  AppActivation::bringForward(OnboardingWindowController::shared().window());
}

void StatusItem::openAbout() {
  SettingsNavigation::shared().setPage(SettingsPage::about);
  openSettings();
}

void StatusItem::openWhatsNew() {
  const std::optional<QString> version = recentUpdate();
  if (!version) return;
  // An empty URL means the web-site setting does not form an address.
  const QUrl url = WhatsNew::changelogURL(*version);
  if (url.isValid() && services_.openURL) services_.openURL(url);
}

void StatusItem::sendFeedback() {
  Feedback::compose(services_.isConnected, services_.openURL, services_.systemFiles);
}

void StatusItem::checkForUpdates() {
  if (services_.updater) services_.updater->checkForUpdates();
}
