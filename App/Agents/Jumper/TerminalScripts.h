#pragma once

#include <QString>
#include <optional>

#include "Shared/ZizoduProtocol.h"

// The AppleScript texts that bring a session's tab or terminal to the front in cmux, iTerm2,
// Terminal and Ghostty. Every script ends by returning "ok" when it focused something and
// "miss" otherwise; statements are separated by one LF. Every value that comes from a session
// or its context is inserted through appleScriptLiteral(). Pure functions, any thread.
//
// On Linux AppleScript::run finds no host, so these attempts always fail there; the texts are
// still built exactly.
namespace TerminalJumper {

// `value` as an AppleScript string literal: backslashes doubled, then each double quote
// preceded by a backslash, the whole between double quotes.
QString appleScriptLiteral(const QString& value);

// Focuses the cmux surface, else (with a workspace id) selects the tab of that workspace.
QString cmuxScript(const QString& app, const QString& surface,
                   const std::optional<QString>& workspace);
// Selects the iTerm2 session with this unique id or this device (either, when both are
// given); with neither, the whole script is `return "miss"`.
QString iTermScript(const std::optional<QString>& uuid, const std::optional<QString>& tty);
// Selects the Terminal tab whose device is `tty` and brings its window to the front.
QString terminalTabScript(const QString& tty);
// Focuses the Ghostty terminal in `cwd` whose title names the agent (or carries U+2733),
// else the first terminal in that folder.
QString ghosttyScript(const QString& cwd, AgentKind agent);

// Runs a script through AppleScript::run; true only when its result's string value is
// exactly "ok". Blocks; never call it on the main thread.
bool runFocusScript(const QString& source);

// Selects the Terminal or iTerm2 tab whose device is `tty`; false without a bundle identifier
// or for any other application, without running a script.
bool focusTab(const QString& tty, const std::optional<QString>& bundleID);

}  // namespace TerminalJumper
