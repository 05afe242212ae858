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
  // Run at every start: when registered for another program, moves the registration to this
  // one as the bridge link is moved (Installation::shouldReplace), and brings a registration
  // an older version made up to date. Never fails visibly.
  virtual void followRunningProgram() {}

  // The desktop's own mechanism: an XDG autostart entry. Lives for the whole process.
  static std::shared_ptr<LoginItem> system();
};

// An XDG autostart entry, $XDG_CONFIG_HOME/autostart/tamberlyn.desktop (~/.config when the
// variable is unset, empty or relative), that starts the running executable, or the installed
// copy the entry already starts when this one runs from a build folder. Its TryExec names the
// same program, so that a desktop skips the entry once that program is gone (an uninstalled
// copy, a deleted checkout). The path is worked out on every call, so a changed environment is
// followed.
class AutostartLoginItem final : public LoginItem {
 public:
  bool isEnabled() const override;
  std::optional<QString> setEnabled(bool enabled) override;
  void followRunningProgram() override;

  static QString entryPath();
  // The entry that starts `executablePath`; nothing when the path cannot be written into an
  // entry (it holds a control character).
  static std::optional<QString> entryText(const QString& executablePath);
  // The program an entry's Exec line starts, as entryText writes it (or a bare path); empty
  // when there is no Exec line.
  static QString entryProgram(const QString& entryText);
};
