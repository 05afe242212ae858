#pragma once

// Runs the real bridge binary as an agent's hook would, and plays the application's side of
// the socket with a scripted server.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using EnvironmentMap = std::map<std::string, std::string>;

struct ProgramResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 when the program did not exit normally
  int signal = 0;       // the signal that ended it, if any
  bool timedOut = false;
};

// The bridge under test (TAMBERLYN_BRIDGE).
std::string bridgePath();

// An environment that holds only what the bridge needs to find its support folder, plus the
// sanitizer settings of the test run.
EnvironmentMap bridgeEnvironment(const std::string& supportDir);

// Starts argv[0] (a path) with exactly this environment in folder cwd (unless empty), feeds
// it input on standard input and collects both outputs. Kills it after timeoutSeconds.
ProgramResult runProgram(const std::vector<std::string>& argv, const EnvironmentMap& environment,
                         const std::string& input, const std::string& cwd = "",
                         int timeoutSeconds = 90);

// Listens on a Unix socket path and answers each connection as scripted: read one line, then
// reply with the given bytes, close at once, or hold the connection open until stop(); or
// turn the connection away, closing it unread (no line is recorded).
class ScriptedServer {
 public:
  enum class Mode { closeAfterLine, reply, holdOpen, turnAway };

  explicit ScriptedServer(std::string path, Mode mode = Mode::closeAfterLine,
                          std::string reply = "");
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  bool listening() const { return listenFd_ >= 0; }

  // Stops serving after handling every connection already made, and returns the lines
  // received, each with its final newline as sent (a line cut short has none).
  std::vector<std::string> stop();

 private:
  void serve();
  void handle(int fd);

  std::string path_;
  Mode mode_;
  std::string reply_;
  int listenFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;  // guarded by mutex_
  std::vector<int> held_;           // serve thread only
};

// An application that is stopped or hung: it listens on a Unix socket path and never accepts.
// Connections wait in its queue until the queue is full; it then turns new ones away.
class StalledListener {
 public:
  explicit StalledListener(std::string path);
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;

  bool listening() const { return listenFd_ >= 0; }

  // Connects until the queue takes no more; true once it is full.
  bool fillQueue();

  // Starts taking connections, as an application that was busy or stopped and goes on: accepts
  // every connection waiting and coming (those fillQueue() made send nothing and are closed)
  // until `count` lines have come or `timeoutMs` have passed, and returns the lines, each with
  // its final newline.
  std::vector<std::string> resume(size_t count, int timeoutMs);

 private:
  std::string path_;
  int listenFd_ = -1;
  std::vector<int> waiting_;  // the connections in its queue
};
