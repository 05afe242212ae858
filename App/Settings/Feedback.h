#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "Shared/ZizoduProtocol.h"

// The feedback mail: a mailto: link to our feedback address with a fixed subject and a body
// that leaves room for the user's text above three lines of diagnostics (the application
// version, the system with the machine model, the connected agents). Holds no state.
namespace Feedback {

inline constexpr char kSubject[] = "Tamberlyn feedback";
// The setting that holds the feedback address.
inline constexpr char kAddressKey[] = "feedbackAddress";
inline constexpr char kDefaultAddress[] = "feedback@tamberlyn.app";

// Where the system facts are read from; tests point these at their own files.
struct SystemFiles {
  QStringList osRelease = {QStringLiteral("/etc/os-release"),
                           QStringLiteral("/usr/lib/os-release")};  // the first readable wins
  QString dmiDirectory = QStringLiteral("/sys/class/dmi/id");
};

// What the diagnostics say.
struct Diagnostics {
  QString version;             // "?" when unknown
  QString build;               // "?" when unknown
  QString system;              // "Debian GNU/Linux 12 (bookworm)"
  QString model;               // "LENOVO 20XW0055US"; empty when unreadable
  QList<AgentKind> connected;  // in AgentKind order
};

// The distribution's NAME and VERSION from os-release, "Linux" when it names none.
QString systemName(const SystemFiles& files = {});
// The machine's maker and product name from DMI, joined by a space; empty when unreadable.
QString machineModel(const SystemFiles& files = {});

// Gathers the facts: the running version, the build number when the build has one, the
// system and model, and the agents for which `isConnected` is true (tested in AgentKind
// order).
Diagnostics collect(const std::function<bool(AgentKind)>& isConnected,
                    const SystemFiles& files = {});

// The three lines, joined by "\n" with no newline after the last.
QString details(const Diagnostics& diagnostics);
// Two empty lines for the user's text, a line "---", then the details.
QString body(const Diagnostics& diagnostics);
// "mailto:<address>?subject=…&body=…", everything outside the unreserved characters
// percent-encoded as UTF-8. An empty URL when the address does not form one.
QUrl mailURL(const QString& address, const QString& subject, const QString& body);
// The setting "feedbackAddress" when present, else our own address.
QString address();

// Builds the mail from the facts and hands it to `open`; opens nothing when no URL results.
void compose(const std::function<bool(AgentKind)>& isConnected,
             const std::function<void(const QUrl&)>& open, const SystemFiles& files = {});

}  // namespace Feedback
