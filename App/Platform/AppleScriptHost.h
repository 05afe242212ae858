#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <variant>

// What a script run gives back. Callers read only its string value.
struct AppleScriptDescriptor {
  QString stringValue;
};

// A failed run: the error number when the host reported one, and the host's description of
// the whole error.
struct AppleScriptError {
  std::optional<int> number;
  QString description;
};

// Something that compiles and runs AppleScript text for other applications. Calls come from
// AppleScript::run only, one at a time, on whatever thread called it.
class AppleScriptHost {
 public:
  // One compiled script.
  class Script {
   public:
    virtual ~Script() = default;
    // Runs the script to its end.
    virtual std::variant<AppleScriptDescriptor, AppleScriptError> execute() = 0;
  };

  virtual ~AppleScriptHost() = default;
  virtual bool isAvailable() const = 0;
  // A script object for the source, or null when none can be made.
  virtual std::unique_ptr<Script> compile(const QString& source) = 0;

  // This system's host. Linux has none that other applications answer: it reports itself
  // unavailable and compiles nothing.
  static std::shared_ptr<AppleScriptHost> system();
};
