#pragma once

#include <QString>
#include <memory>
#include <optional>

// Whether the application starts when the user logs in. Main thread.
class LoginItem {
 public:
  virtual ~LoginItem() = default;

  // Asks the system afresh on every call; never cached.
  virtual bool isEnabled() const = 0;
  // Registers (true) or unregisters (false) the application. Gives the failure's
  // description, or nothing on success. Unregistering when nothing is registered succeeds.
  virtual std::optional<QString> setEnabled(bool enabled) = 0;

  // The desktop's own mechanism: an XDG autostart entry. Lives for the whole process.
  static std::shared_ptr<LoginItem> system();
};

// An XDG autostart entry, $XDG_CONFIG_HOME/autostart/tamberlyn.desktop (~/.config when the
// variable is unset, empty or relative), that starts the running executable. The path is
// worked out on every call, so a changed environment is followed.
class AutostartLoginItem final : public LoginItem {
 public:
  bool isEnabled() const override;
  std::optional<QString> setEnabled(bool enabled) override;

  static QString entryPath();
  // The entry that starts `executablePath`; nothing when the path cannot be written into an
  // entry (it holds a control character).
  static std::optional<QString> entryText(const QString& executablePath);
};
