#include "Platform/SilentBuses.h"

#include <sys/stat.h>

#include <QLoggingCategory>
#include <cctype>
#include <cstdlib>
#include <future>
#include <iterator>

#include "Platform/MessageBusHandshake.h"

Q_LOGGING_CATEGORY(lcBus, "tamberlyn.bus")

namespace SilentBuses {
namespace {

struct Bus {
  const char* name;
  const char* variable;
  std::string address;  // empty when there is nothing to check
};

std::string escapedPath(const std::string& path) {
  static const char digits[] = "0123456789abcdef";
  std::string escaped;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*') {
      escaped.push_back(char(c));
    } else {
      escaped += {'%', digits[c >> 4], digits[c & 0xf]};
    }
  }
  return escaped;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Where the libraries look for the session bus: the variable, else the user's bus socket in
// the runtime folder; else they would autolaunch one, which is not checked here.
std::string sessionAddress() {
  if (std::string address = environment("DBUS_SESSION_BUS_ADDRESS"); !address.empty()) {
    return address;
  }
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (runtime.empty()) return {};
  const std::string socket = runtime + "/bus";
  struct stat status{};
  if (::stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return {};
  return "unix:path=" + escapedPath(socket);
}

std::string systemAddress() {
  if (std::string address = environment("DBUS_SYSTEM_BUS_ADDRESS"); !address.empty()) {
    return address;
  }
  return "unix:path=/var/run/dbus/system_bus_socket";
}

}  // namespace

std::vector<std::string> setAside(std::chrono::milliseconds within) {
  Bus buses[] = {{"session", "DBUS_SESSION_BUS_ADDRESS", sessionAddress()},
                 {"system", "DBUS_SYSTEM_BUS_ADDRESS", systemAddress()}};
  // Both at once, so that two stuck buses cost the start one wait.
  std::future<MessageBusHandshake::Answer> answers[std::size(buses)];
  for (size_t i = 0; i < std::size(buses); ++i) {
    if (buses[i].address.empty()) continue;
    answers[i] = std::async(std::launch::async, MessageBusHandshake::check, buses[i].address,
                            within);
  }
  // All answers are in before the environment changes: the checks' name look-ups read it.
  bool silent[std::size(buses)] = {};
  for (size_t i = 0; i < std::size(buses); ++i) {
    silent[i] = answers[i].valid() && answers[i].get() == MessageBusHandshake::Answer::silent;
  }
  std::vector<std::string> setAside;
  for (size_t i = 0; i < std::size(buses); ++i) {
    if (!silent[i]) continue;
    ::setenv(buses[i].variable, kSetAsideAddress, 1);
    setAside.emplace_back(buses[i].name);
    qCWarning(lcBus).noquote() << QStringLiteral(
                                      "Tamberlyn: the %1 bus at %2 does not answer; going on "
                                      "without it")
                                      .arg(QLatin1String(buses[i].name),
                                           QString::fromStdString(buses[i].address));
  }
  return setAside;
}

}  // namespace SilentBuses
