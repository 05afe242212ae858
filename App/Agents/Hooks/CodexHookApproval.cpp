/*
 * Opens the Codex settings link and then tries to bring up the hooks section through the app's
 * accessibility tree. The link goes out on the calling thread, while searching and pressing run on
 * a pool thread because they sleep between tries. Each try looks the app up again, searches its
 * tree for the title and presses what it finds; a failure at any of these steps leads to another
 * try until the time is up.
 */
#include "Agents/Hooks/CodexHookApproval.h"

#include <QThreadPool>
#include <deque>
#include <thread>

#include "Platform/Accessibility.h"
#include "Platform/AppRegistry.h"
#include "Platform/UrlOpener.h"

namespace CodexHookApproval {

namespace {
constexpr int kMaxExamined = 6000;
constexpr int kMaxPresses = 4;
constexpr auto kPollInterval = std::chrono::milliseconds(250);
}  // namespace

bool isAppInstalled() {
  return AppRegistry::shared().isInstalled(QString::fromLatin1(kBundleIdentifier));
}

QUrl settingsUrl() { return QUrl(QStringLiteral("codex://settings")); }

void open() {
  const QUrl url = settingsUrl();
  if (!url.isValid()) return;
  UrlOpener::shared().open(url);
  if (!Accessibility::shared().isTrusted()) return;
  QThreadPool::globalInstance()->start([] { selectHooksSection(); });
}

void selectHooksSection(std::chrono::milliseconds limit) {
  // The limit is checked only between tries, so a search already under way finishes first. With
  // the default 5 s and 0.25 s pauses there are at most about 20 tries.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const QString title = QString::fromLatin1(kHooksTitle);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto app = Accessibility::shared().application(QString::fromLatin1(kBundleIdentifier))) {
      if (auto item = find(title, app); item && press(item)) return;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::shared_ptr<AccessibleElement> find(const QString& title,
                                        const std::shared_ptr<AccessibleElement>& root) {
  std::deque<std::shared_ptr<AccessibleElement>> queue{root};
  int examined = 0;
  while (!queue.empty() && examined < kMaxExamined) {
    std::shared_ptr<AccessibleElement> element = std::move(queue.front());
    queue.pop_front();
    ++examined;
    // Null elements still count towards the limit; a null root therefore ends in nullptr.
    if (!element) continue;
    for (const char* attribute : {"AXTitle", "AXDescription", "AXValue"}) {
      if (element->text(QString::fromLatin1(attribute)) == title) return element;
    }
    if (auto children = element->children()) {
      for (auto& child : *children) queue.push_back(std::move(child));
    }
  }
  return nullptr;
}

bool press(const std::shared_ptr<AccessibleElement>& element) {
  std::shared_ptr<AccessibleElement> current = element;
  // The matched text may belong to a label that takes no press itself, so the press climbs towards
  // the control around it.
  for (int presses = 0; current && presses < kMaxPresses; ++presses) {
    if (current->press()) return true;
    current = current->parent();
  }
  return false;
}

}  // namespace CodexHookApproval
