/*
 * Checks how MessageBusHandshake::check judges a bus address, and that it does so in time. Each
 * case builds its address from a fresh set of Peers, with a private bus, a folder and room for a
 * deaf listener, and the one test body then times a single check of it. A case disturbs only its
 * own Peers, so a daemon stopped in one does not affect the next.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Harness/PrivateBus.h"
#include "Harness/TempDir.h"
#include "Platform/MessageBusHandshake.h"

namespace {

using MessageBusHandshake::Answer;
using namespace std::chrono_literals;

// A socket that takes connections into its backlog and never accepts one: a bus whose
// daemon is stuck, without one.
class DeafListener {
 public:
  explicit DeafListener(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The kernel completes connections into the backlog without an accept, so a client gets
    // through and then hears nothing. A failed step is kept for listening() to report.
    listening_ = fd_ >= 0 &&
                 ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 8) == 0;
  }
  ~DeafListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  DeafListener(const DeafListener&) = delete;
  DeafListener& operator=(const DeafListener&) = delete;
  bool listening() const { return listening_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

// What a case may stand its address on.
struct Peers {
  PrivateBus bus;
  TempDir dir;
  // Null unless a case sets it. Declared last, it is closed before the folder with its socket is
  // removed.
  std::unique_ptr<DeafListener> deaf;
};

struct BusCase {
  const char* label;
  // A function, since the address exists only once the test has started its bus.
  std::function<std::string(Peers& peers)> address;
  Answer expected;
};

class MessageBusHandshakeCases : public ::testing::TestWithParam<BusCase> {};

// Each answer within its deadline: a bus that answers is judged at once, whatever the
// deadline (generous here, for a busy machine); a silent one at the deadline.
TEST_P(MessageBusHandshakeCases, JudgesTheBus) {
  Peers peers;
  PRIVATE_BUS_OR_SKIP(peers.bus);
  const std::string address = GetParam().address(peers);
  if (HasFatalFailure()) return;
  // A silent bus uses up the whole deadline, so that one is kept short.
  const auto within = GetParam().expected == Answer::silent ? 500ms : 20000ms;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(int(MessageBusHandshake::check(address, within)), int(GetParam().expected))
      << address;
  // The 5 s are slack for a busy machine: a silent case may take up to 5.5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, within + 5s);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, MessageBusHandshakeCases,
    ::testing::Values(
        BusCase{"Answering", [](Peers& peers) { return peers.bus.address().toStdString(); },
                Answer::answered},
        BusCase{"AnsweringAfterAnEntryWithNothingThere",
                [](Peers& peers) {
                  // Entries of an address list are tried in turn; the first names a socket that
                  // does not exist.
                  return "unix:path=" + peers.dir.file("none") + ";" +
                         peers.bus.address().toStdString();
                },
                Answer::answered},
        BusCase{"DaemonStopped",
                [](Peers& peers) {
                  // A stopped daemon keeps its listening socket, so connecting still works but no
                  // reply comes.
                  EXPECT_TRUE(peers.bus.signalDaemon(SIGSTOP));
                  return peers.bus.address().toStdString();
                },
                Answer::silent},
        BusCase{"ListenerThatNeverAccepts",
                [](Peers& peers) {
                  // Kept in the peers to outlive this function: once closed, the socket would
                  // refuse connections and the answer would no longer be silent.
                  peers.deaf = std::make_unique<DeafListener>(peers.dir.file("deaf"));
                  EXPECT_TRUE(peers.deaf->listening());
                  return "unix:path=" + peers.dir.file("deaf");
                },
                Answer::silent},
        BusCase{"NothingListens",
                [](Peers& peers) { return "unix:path=" + peers.dir.file("none"); },
                Answer::unreachable},
        BusCase{"AutolaunchIsNotTried", [](Peers&) { return std::string("autolaunch:"); },
                Answer::unchecked}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
