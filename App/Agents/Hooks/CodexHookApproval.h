#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

class AccessibleElement;

// Takes the user to the Codex desktop app's hook settings, where Codex's trust in the
// application's hooks is given. A namespace of static functions.
//
// On Linux there is no Codex desktop app and no way to press another application's controls,
// so isAppInstalled() answers false and open() only hands the settings link to the desktop.
namespace CodexHookApproval {

inline constexpr char kBundleIdentifier[] = "com.openai.codex";
inline constexpr char kHooksTitle[] = "Hooks";

// True when the desktop's application registry knows the Codex app. Any thread.
bool isAppInstalled();

// The app's settings link, "codex://settings".
QUrl settingsUrl();

// Opens the settings link; when this process may press other applications' controls, also
// presses the settings' "Hooks" item in the background. Main thread; returns at once.
void open();

// The background part of open(): polls the running Codex app every 0.25 s until its "Hooks"
// item was pressed or `limit` has passed. Blocks its thread.
void selectHooksSection(std::chrono::milliseconds limit = std::chrono::seconds(5));

// Breadth-first search of at most 6000 elements for one whose title, description or value (read
// in that order) is exactly `title`.
std::shared_ptr<AccessibleElement> find(const QString& title,
                                        const std::shared_ptr<AccessibleElement>& root);

// Presses the element, else its nearest ancestor that accepts the press; at most four presses.
bool press(const std::shared_ptr<AccessibleElement>& element);

}  // namespace CodexHookApproval
