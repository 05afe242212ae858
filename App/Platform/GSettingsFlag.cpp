/*
 * Ties one boolean GSettings key to an object that reads, writes and watches it. The constructor
 * is private, so find() is the way in: it proves through the schema source that the key exists and
 * is boolean, and value() and setValue() then use the key unchecked. A GLib signal handler carries
 * later changes to onChanged.
 */
#include "Platform/GSettingsFlag.h"

#include <gio/gio.h>

#include <string>

struct GSettingsFlag::Settings {
  GSettings* settings = nullptr;
  std::string key;
  gulong handler = 0;

  ~Settings() {
    if (!settings) return;
    // The handler holds a raw pointer to the flag, and unref need not destroy the GSettings
    // object, so the handler has to go first.
    if (handler) g_signal_handler_disconnect(settings, handler);
    g_object_unref(settings);
  }
};

std::unique_ptr<GSettingsFlag> GSettingsFlag::find(const char* schema, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  // Asking GSettings for a schema that is not installed aborts the process: look first.
  GSettingsSchema* found = g_settings_schema_source_lookup(source, schema, TRUE);
  if (!found) return nullptr;
  bool isFlag = false;
  if (g_settings_schema_has_key(found, key)) {
    GSettingsSchemaKey* described = g_settings_schema_get_key(found, key);
    isFlag = g_variant_type_equal(g_settings_schema_key_get_value_type(described),
                                  G_VARIANT_TYPE_BOOLEAN);
    g_settings_schema_key_unref(described);
  }
  g_settings_schema_unref(found);
  if (!isFlag) return nullptr;
  auto settings = std::make_unique<Settings>();
  settings->settings = g_settings_new(schema);
  settings->key = key;
  // The flag exists before the signal is connected because the handler is given its address;
  // returning the unique_ptr leaves that address valid.
  auto flag = std::unique_ptr<GSettingsFlag>(new GSettingsFlag(std::move(settings)));
  // The detail after the colons limits the signal to this key: "enabled" gives "changed::enabled".
  const std::string signal = std::string("changed::") + key;
  flag->settings_->handler = g_signal_connect(
      flag->settings_->settings, signal.c_str(),
      G_CALLBACK(+[](GSettings*, gchar*, gpointer self) {
        auto* that = static_cast<GSettingsFlag*>(self);
        if (that->onChanged) that->onChanged();
      }),
      flag.get());
  // GSettings sends changes only for keys read at least once.
  (void)flag->value();
  return flag;
}

GSettingsFlag::GSettingsFlag(std::unique_ptr<Settings> settings)
    : settings_(std::move(settings)) {}

// Defaulted here because unique_ptr needs the complete Settings type to delete it.
GSettingsFlag::~GSettingsFlag() = default;

bool GSettingsFlag::value() const {
  return g_settings_get_boolean(settings_->settings, settings_->key.c_str());
}

bool GSettingsFlag::setValue(bool value) {
  if (!g_settings_is_writable(settings_->settings, settings_->key.c_str())) return false;
  const bool written = g_settings_set_boolean(settings_->settings, settings_->key.c_str(), value);
  // Written to the store at once, so the compositor reads it now, not when we quit.
  g_settings_sync();
  return written;
}
