/*
 * Runs one measured program at a time in an environment cut off from the user's own settings and
 * servers. The constructor makes the folders and builds the environment, a start method launches
 * the child with its output going to log(), and quit() or stop() ends it. quit() times a SIGTERM
 * and then reads that same log, so what the program printed is part of the result.
 */
#include "Launch.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "ProcessMeter.h"

Launch::Launch(const std::string& folder, const std::string& display,
               const Environment& environment)
    : folder_(folder), environment_(currentEnvironment()) {
  // mkdir makes one level only, so the parent of `folder` must exist, and this folder must come
  // before its subfolders.
  mkdir(folder_.c_str(), 0700);
  for (const char* name : {"home", "config", "data", "cache", "state", "runtime", "support"}) {
    mkdir((folder_ + "/" + name).c_str(), 0700);
  }
  environment_["DISPLAY"] = display;
  environment_["HOME"] = folder_ + "/home";
  environment_["XDG_CONFIG_HOME"] = folder_ + "/config";
  environment_["XDG_DATA_HOME"] = folder_ + "/data";
  environment_["XDG_CACHE_HOME"] = folder_ + "/cache";
  environment_["XDG_STATE_HOME"] = folder_ + "/state";
  environment_["XDG_RUNTIME_DIR"] = folder_ + "/runtime";
  environment_["TAMBERLYN_SUPPORT_DIR"] = folder_ + "/support";
  environment_["QT_QPA_PLATFORM"] = "xcb";
  environment_.erase("WAYLAND_DISPLAY");
  // Cleared so that only the caller's `environment` chooses Qt Quick's renderer.
  environment_.erase("QT_QUICK_BACKEND");
  environment_.erase("QSG_RHI_BACKEND");
  // Never the machine's own buses or sound server.
  environment_["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + folder_ + "/runtime/no-bus";
  environment_["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + folder_ + "/runtime/no-bus";
  environment_["PULSE_SERVER"] = "unix:" + folder_ + "/runtime/no-sound";
  // Built whole rather than assigned "1": GCC 12 warns falsely (-Wrestrict) on the assignment.
  environment_.insert_or_assign("NO_AT_BRIDGE", std::string(1, '1'));
  // Applied last so that the caller's entries win, such as a real bus address in place of the
  // no-bus path above.
  for (const auto& [name, value] : environment) environment_[name] = value;
}

Launch::~Launch() { stop(); }

bool Launch::startApplication(const std::string& program, const std::vector<std::string>& wrapper) {
  mkdir((folder_ + "/config/Tamberlyn").c_str(), 0700);
  // The temporary stream closes at the end of this statement, so the settings are written out
  // before the program starts.
  std::ofstream(folder_ + "/config/Tamberlyn/Tamberlyn.conf")
      << "[General]\nopenOnHover=false\nfakeNotchWidth=200\ndidCompleteOnboarding=true\n";
  std::vector<std::string> argv = wrapper;
  // The program ends the wrapper's command line, as in prlimit --nofile=1024:1024 PROGRAM. pid()
  // is the process started here, so a wrapper has to exec the program in its own place for the
  // measurements to fit.
  argv.push_back(program);
  child_ = Child::start(argv, environment_, {.log = log()});
  return child_ != nullptr;
}

bool Launch::startBaseline(const std::string& program, int width, int height) {
  child_ = Child::start({program, std::to_string(width), std::to_string(height)}, environment_,
                        {.log = log(), .pipeStdin = true});
  return child_ != nullptr;
}

void Launch::tellBaseline(const std::string& line) {
  if (!child_ || child_->stdinFd() < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = write(child_->stdinFd(), text.data(), text.size());
}

Launch::Quitting Launch::quit() {
  if (!child_ || !child_->isRunning()) return {};
  const double start = ProcessMeter::monotonicSeconds();
  kill(child_->pid(), SIGTERM);
  while (child_->isRunning() && ProcessMeter::monotonicSeconds() - start < 20) usleep(1000);
  if (child_->isRunning()) return {};
  // The time is taken before the log is read, so reading does not count towards it.
  Quitting quitting{(ProcessMeter::monotonicSeconds() - start) * 1000, false};
  std::ifstream output(log());
  const std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
  quitting.byDeadline = text.find("waited too long") != std::string::npos;
  return quitting;
}

void Launch::stop() {
  if (child_) child_->stop();
  child_.reset();
}
