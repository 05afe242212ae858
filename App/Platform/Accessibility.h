#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Reading and pressing the controls of another application's windows. Linux desktops offer no
// portable way to do that for a process that is not a screen reader, so the desktop's layer is
// unavailable: it is never trusted and finds no application. The interface keeps the logic that
// walks a control tree testable with a fake.
class AccessibleElement {
 public:
  virtual ~AccessibleElement() = default;
  // The text of an attribute ("AXTitle", "AXDescription", "AXValue"); nothing when it is
  // missing, unreadable or not text.
  virtual std::optional<QString> text(const QString& attribute) const = 0;
  // The children in order; nothing when they cannot be read.
  virtual std::optional<std::vector<std::shared_ptr<AccessibleElement>>> children() const = 0;
  virtual std::shared_ptr<AccessibleElement> parent() const = 0;
  // Performs the press action; false when the element refused it.
  virtual bool press() = 0;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // Whether this process may read and press other applications' controls (never prompts).
  virtual bool isTrusted() const = 0;
  // The root element of the first running application with this identifier, with its manual
  // accessibility switched on; nothing when none runs.
  virtual std::shared_ptr<AccessibleElement> application(const QString& bundleIdentifier) = 0;

  // The layer every caller uses: the desktop's (unavailable) unless a test installed another.
  static Accessibility& shared();
  static void setShared(Accessibility* accessibility);  // nullptr restores; caller owns
};

class UnavailableAccessibility : public Accessibility {
 public:
  bool isTrusted() const override { return false; }
  std::shared_ptr<AccessibleElement> application(const QString&) override { return nullptr; }
};
