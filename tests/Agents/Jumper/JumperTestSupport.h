#pragma once

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <mutex>
#include <string>

#include "Harness/QStringPrinters.h"
#include "Support/AppleScript.h"
#include "Harness/EventLoopWait.h"
#include "Harness/TempDir.h"


// An AppleScript host that records every script it is given and answers each with "ok" when
// its text contains `okWhen`, else "miss". Installed for the life of the object.
class RecordingScriptHost : public AppleScriptHost {
 public:
  RecordingScriptHost() = default;

  bool isAvailable() const override { return true; }
  std::unique_ptr<Script> compile(const QString& source) override {
    std::lock_guard guard(mutex_);
    scripts_ << source;
    return std::make_unique<Answer>(!okWhen_.isEmpty() && source.contains(okWhen_));
  }
  void answerOkWhen(const QString& text) {
    std::lock_guard guard(mutex_);
    okWhen_ = text;
  }
  QStringList scripts() {
    std::lock_guard guard(mutex_);
    return scripts_;
  }

 private:
  struct Answer : Script {
    explicit Answer(bool ok) : ok(ok) {}
    std::variant<AppleScriptDescriptor, AppleScriptError> execute() override {
      return AppleScriptDescriptor{ok ? QStringLiteral("ok") : QStringLiteral("miss")};
    }
    bool ok;
  };
  std::mutex mutex_;
  QStringList scripts_;
  QString okWhen_;
};

// Installs a host for the life of the object.
class ScopedScriptHost {
 public:
  explicit ScopedScriptHost(std::shared_ptr<AppleScriptHost> host)
      : previous_(AppleScript::setHost(std::move(host))) {}
  ~ScopedScriptHost() { AppleScript::setHost(previous_); }

 private:
  std::shared_ptr<AppleScriptHost> previous_;
};
