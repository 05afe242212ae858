#include "TestIsolation.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

std::string& isolatedRoot() {
  static std::string root;
  return root;
}

void removeRoot() {
  std::error_code ignored;
  if (!isolatedRoot().empty()) std::filesystem::remove_all(isolatedRoot(), ignored);
}

}  // namespace

void isolateTestProcess() {
  char pattern[] = "/tmp/tamberlyn-run-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  isolatedRoot() = pattern;
  const std::string root = pattern;
  for (const char* sub : {"/home", "/config", "/data", "/cache"}) {
    std::filesystem::create_directories(root + sub);
  }
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("TAMBERLYN_SUPPORT_DIR", (root + "/support").c_str(), 1);
  std::atexit(removeRoot);
}
