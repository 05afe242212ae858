#pragma once

#include "Platform/LoginItem.h"

// A login item that remembers its state and refuses changes while `refuse` is set.
class FakeLoginItem : public LoginItem {
 public:
  bool isEnabled() const override { return enabled; }
  std::optional<QString> setEnabled(bool value) override {
    ++changes;
    if (refuse) return QStringLiteral("Operation not permitted");
    enabled = value;
    return std::nullopt;
  }

  bool enabled = false;
  bool refuse = false;
  int changes = 0;
};
