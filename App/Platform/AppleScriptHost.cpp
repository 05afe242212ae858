/*
 * Shares one host, made on the first call, that reports itself unavailable and returns null for
 * any source.
 */
#include "Platform/AppleScriptHost.h"

namespace {

class UnavailableAppleScriptHost final : public AppleScriptHost {
 public:
  bool isAvailable() const override { return false; }
  std::unique_ptr<Script> compile(const QString&) override { return nullptr; }
};

}  // namespace

std::shared_ptr<AppleScriptHost> AppleScriptHost::system() {
  static const std::shared_ptr<AppleScriptHost> host =
      std::make_shared<UnavailableAppleScriptHost>();
  return host;
}
