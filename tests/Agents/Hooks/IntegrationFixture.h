/*
 * Gives each test a throwaway home in which agents' files can be written and inspected. SetUp
 * redirects the environment variables first, then the agent locations and the application
 * registry, both process-wide; TearDown undoes all of it. The helpers take paths relative to that
 * home, except readJson and exists, which take full ones.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QSettings>
#include <algorithm>
#include <filesystem>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

#include "Agents/Hooks/AgentEnvironment.h"
#include "Agents/Hooks/HookInstaller.h"
#include "Platform/AppRegistry.h"
#include "Harness/TempDir.h"

// A temporary home and support folder, the agents' folders pointed into it, no desktop
// applications and no user-default flags left from another test.
class IntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    homeEnv_ = std::make_unique<ScopedEnv>("HOME", home_->path());
    supportEnv_ = std::make_unique<ScopedEnv>("TAMBERLYN_SUPPORT_DIR", home_->file("support"));
    AgentEnvironment::setCurrent(AgentEnvironment::Locations::standard(home()));
    AppRegistry::setShared(&apps_);
    clearDefaults();
  }
  void TearDown() override {
    // The registry holds a pointer to a member of this fixture, so it must let go before the
    // fixture is destroyed.
    AppRegistry::setShared(nullptr);
    clearDefaults();
    // Newest first, so that each restores what it found and a SetUp may follow.
    supportEnv_.reset();
    homeEnv_.reset();
    home_.reset();
    // Must follow the reset of homeEnv_, since QDir::homePath() reads HOME.
    AgentEnvironment::setCurrent(AgentEnvironment::Locations::standard(QDir::homePath()));
  }

  static void clearDefaults() {
    QSettings settings;
    for (AgentKind kind : kAllAgentKinds) {
      settings.remove(QStringLiteral("disconnected.") + QString::fromLatin1(rawValue(kind).data()));
    }
    settings.remove(QStringLiteral("staleCodexTrustHashes"));
    settings.remove(QStringLiteral("createdAgentFiles"));
  }

  QString home() const { return QString::fromStdString(home_->path()); }
  std::string path(const std::string& relative) const { return home_->file(relative); }
  std::string write(const std::string& relative, const std::string& text) const {
    return home_->write(relative, text);
  }
  static nlohmann::json readJson(const QString& file) {
    return nlohmann::json::parse(readFile(file.toStdString()));
  }
  static bool exists(const std::string& file) {
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    struct stat info {};
    return lstat(file.c_str(), &info) == 0;
  }
  std::vector<std::string> backups() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code a missing folder gives an empty list instead of an exception.
    for (const auto& entry :
         std::filesystem::directory_iterator(HookInstaller::backupsFolder().toStdString(), ignored)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<TempDir> home_;
  std::unique_ptr<ScopedEnv> homeEnv_;
  std::unique_ptr<ScopedEnv> supportEnv_;
  FakeAppRegistry apps_;
};
