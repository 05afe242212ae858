#pragma once

#include <functional>
#include <memory>

// One boolean key of an installed GSettings schema (GNOME's settings store), read live: a
// change made anywhere (the gsettings command, another program) reaches onChanged on the main
// thread through the GLib main loop that Qt runs. Kept free of GLib's headers, whose names
// clash with Qt's keywords. Main thread only.
class GSettingsFlag {
 public:
  // Null when the schema is not installed or has no such boolean key.
  static std::unique_ptr<GSettingsFlag> find(const char* schema, const char* key);
  ~GSettingsFlag();
  GSettingsFlag(const GSettingsFlag&) = delete;
  GSettingsFlag& operator=(const GSettingsFlag&) = delete;

  bool value() const;
  // False when the key cannot be written (locked down by the administrator).
  bool setValue(bool value);

  std::function<void()> onChanged;

 private:
  struct Settings;
  explicit GSettingsFlag(std::unique_ptr<Settings> settings);
  std::unique_ptr<Settings> settings_;
};
