/*
 * Points the environment variables for home, XDG and support folders at temporary places.
 * isolateTestProcess makes a root for the process, registers its removal at exit and adds a
 * GoogleTest listener, which switches to a numbered subfolder when a test starts and back to the
 * root when it ends.
 */
#include "TestIsolation.h"

#include <gtest/gtest.h>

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

// Creates the folders under `root` and points the environment at them.
void useFolders(const std::string& root) {
  for (const char* sub : {"/home", "/config", "/data", "/cache"}) {
    std::filesystem::create_directories(root + sub);
  }
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  // Unlike the other four, the support folder is only named here and not created.
  setenv("TAMBERLYN_SUPPORT_DIR", (root + "/support").c_str(), 1);
}

// Moves each test into fresh folders under the process's root and removes them after it.
class FreshFoldersPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    current_ = isolatedRoot() + "/test-" + std::to_string(++count_);
    useFolders(current_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    // The environment goes back to the root first, so it does not name folders that are being
    // deleted.
    useFolders(isolatedRoot());
    std::error_code ignored;
    std::filesystem::remove_all(current_, ignored);
  }

 private:
  std::string current_;
  int count_ = 0;
};

}  // namespace

void isolateTestProcess() {
  char pattern[] = "/tmp/tamberlyn-run-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  isolatedRoot() = pattern;
  useFolders(isolatedRoot());
  // Handlers run at exit in reverse order. The root string was constructed by the calls above,
  // before this registration, so it is still alive when removeRoot reads it.
  std::atexit(removeRoot);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFoldersPerTest);
}
