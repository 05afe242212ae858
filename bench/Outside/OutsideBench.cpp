// tamberlyn-outside-bench: what the island costs, measured from outside the process the way a
// user runs it. Each run starts a private Xvfb with the xcompmgr compositor, starts the
// Release application (and the real bridge for its agents), and reads the process's cost from
// /proc and its frames from XDamage on its window, from a client of its own. Beside each
// figure stands the baseline of the same run: a minimal Qt Quick window of the island's size
// that reveals itself the same way, on the same server, compositor and renderer.
//
//   tamberlyn-outside-bench [--scenario NAME] [--renderer opengl|software] [--seconds N]
//                           [--keep FOLDER] --app APP --bridge BRIDGE --baseline BASELINE
//
// Prints a Markdown table (scenario, renderer, figure, baseline, goal) and asserts nothing.
// Every process it starts ends with it, also when it fails or is interrupted.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Child.h"
#include "DamageWatch.h"
#include "Harness/FlickeringTray.h"
#include "Desk.h"
#include "HookLoad.h"
#include "Launch.h"
#include "PingProbe.h"
#include "PlanLoad.h"
#include "ProcessMeter.h"
#include "SessionBus.h"
#include "SocketLoad.h"
#include "SocketProbe.h"
#include "StressPlayer.h"
#include "Shared/ZizoduProtocol.h"
#include "Zizodu/Uuid.h"

namespace {

// Scenario names, as --scenario takes them.
const std::vector<std::string> kScenarios = {
    "idle",     "working", "working-open", "music", "memory",        "request", "load",
    "settings", "exec",    "many-idle",    "hostile", "hostile-plans", "quit",    "player"};

// The many-idle scenario: this many sessions, each sent a prompt (so they all work, and
// their rows count their turns' seconds), at this many events a second, a pace the
// application answers in full; then nothing arrives while it measures over kManyIdleSeconds.
constexpr int kManySessions = 10'000;
constexpr int kManyRounds = 1;
constexpr double kManyEventsPerSecond = 500;
constexpr double kManyIdleSeconds = 30;

// The hostile scenario: local peers that misbehave on the socket, each against an application
// of its own, while a harmless request goes to the socket every kProbeMs.
constexpr int kProbeMs = 50;
constexpr int kWaitingRequests = 1000;    // one connection each
constexpr int kTightFileLimit = 1024;     // the usual soft limit, and here the hard one too
constexpr int kBurstSessions = 1000;      // arriving within one second
constexpr int kIdleConnections = 50;
constexpr double kStartProbeSeconds = 6;  // probed from the moment the socket exists
constexpr int kStartProbeMs = 20;

// The player scenario: the socket probed this often while a misbehaving MPRIS player floods
// change signals, or while the island opens on its track with a title this long.
constexpr int kPlayerProbeMs = 20;
constexpr int kLongTitleBytes = 10 * 1024 * 1024;

// Peers that misbehave beside the socket, or send it far more than a line may hold.
constexpr double kHugeLineMegabytes = 100;
constexpr int kScreenSaverSignals = 20'000;  // spread over the attack's seconds
constexpr int kTrayAppearancesPerSecond = 50;

// The hostile plans (scenario hostile-plans, also run with hostile): plans far larger than a
// card, each kept waiting; a stream of plans through one session, each replacing the one
// before; a list nested deeper than any card draws.
constexpr int kHugePlans = 10;
constexpr size_t kHugePlanBytes = 20 * 1000 * 1000;
constexpr int kStreamedPlans = 200;
constexpr size_t kStreamedPlanBytes = 1000 * 1000;
constexpr double kStreamedPlanEvery = 0.05;  // seconds
constexpr int kNestedPlanLevels = 4000;
// A burst of plans through one session, none answered, each bridge still waiting; and the same
// plans one at a time, each withdrawn before the next, as its baseline.
constexpr int kBurstPlans = 400;
constexpr int kBurstPlanLines = 10'000;   // about 200 KB
constexpr double kBurstPlanEvery = 0.02;  // seconds
constexpr double kBurstSettleSeconds = 5;

// Where the closed island is clicked to open it, beside it to close it, and the settings
// button and the agents tab of the open island's header, on the 1440 × 900 screen with a 200-point notch.
constexpr int kIslandX = 720, kIslandY = 10;
constexpr int kBesideX = 720, kBesideY = 700;
constexpr int kSettingsX = 1013, kSettingsY = 18;
constexpr int kAgentsTabX = 471, kAgentsTabY = 18;
constexpr int kHomeTabX = 437, kHomeTabY = 17;
constexpr int kHeaderX = 720, kHeaderY = 18;
constexpr int kListX = 720, kListY = 200;  // on the agents tab's session rows

// The idle figure is taken from this long after the start on, over at least a minute: CPU
// time comes in 10 ms ticks (0.1 % of 10 s), and the services' passes of 30 and 60 s fall
// in the window or not by chance in a shorter one.
constexpr double kIdleAfterStartSeconds = 20;
constexpr double kIdleSeconds = 60;

// How much taller than closed the island's window is at least once open.
constexpr int kOpenGrowth = 60;

constexpr char kIslandTitle[] = "Tamberlyn";
constexpr char kSettingsTitle[] = "Tamberlyn Settings";
constexpr char kBaselineTitle[] = "tamberlyn-baseline";
constexpr char kBaselineSecondTitle[] = "tamberlyn-baseline-second";

struct Renderer {
  std::string name;
  Environment environment;
};

// Both of Qt Quick's renderers, forced the same way for the application and the baseline:
// OpenGL (Mesa's llvmpipe on a machine without a GPU driver) and Qt Quick's software renderer.
// Left alone, the application picks the software one where OpenGL is a CPU rasteriser.
std::vector<Renderer> renderers() {
  return {{"opengl", {{"QSG_RHI_BACKEND", "opengl"}}}, {"software", {{"QT_QUICK_BACKEND", "software"}}}};
}

struct Options {
  std::string app, bridge, baseline, scenario, renderer, keep;
  double seconds = 10;
};

struct Row {
  std::string scenario, renderer, figure, baseline, goal;
};

std::string folderRoot;

void cleanUp() {
  Child::killAll();
  if (!folderRoot.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folderRoot, ignored);
  }
}

// Interrupted: every child ends at once, and the process becomes a shell that removes the
// run's folder (exec is safe in a signal handler; the folder's path was fixed before).
char folderForSignal[64];
void onSignal(int) {
  Child::killAll();
  execl("/bin/sh", "sh", "-c", "rm -rf \"$0\"; exit 130", folderForSignal,
        static_cast<char*>(nullptr));
  _exit(130);
}

void sleepSeconds(double seconds) { usleep(useconds_t(seconds * 1e6)); }

bool waitFor(const std::function<bool()>& done, double seconds) {
  const double end = ProcessMeter::monotonicSeconds() + seconds;
  while (!done()) {
    if (ProcessMeter::monotonicSeconds() > end) return false;
    usleep(2000);
  }
  return true;
}

std::string format(const char* pattern, double a, double b = 0, double c = 0, double d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, a, b, c, d);
  return text;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// What a span of seconds of a running program costs and draws.
struct Span {
  ProcessUse use;
  DamageWatch::Frames frames;
};

Span measure(pid_t pid, const DamageWatch& watch, uint32_t window, double seconds) {
  const ProcessSample before = ProcessMeter::sample(pid);
  sleepSeconds(seconds);
  const ProcessSample after = ProcessMeter::sample(pid);
  return {ProcessMeter::between(before, after),
          watch.frames(window, before.wallSeconds, after.wallSeconds)};
}

// As measure(), while the wheel scrolls the list under (x, y) down, a notch every 16 ms: the
// island then has a new frame to draw at the screen's rate. One way only: where the wheel turns
// back, the list stops for a moment and has nothing to draw, which is no frame missed.
Span measureScrolling(Desk& desk, int x, int y, pid_t pid, const DamageWatch& watch,
                      uint32_t window, double seconds) {
  desk.movePointer(x, y);
  std::atomic<bool> stop{false};
  std::thread wheel([&] {
    while (!stop) {
      desk.wheel(true);
      usleep(16000);
    }
  });
  const Span span = measure(pid, watch, window, seconds);
  stop = true;
  wheel.join();
  return span;
}

std::string describe(const Span& span) {
  return format("%.2f %% CPU, %.0f fps, %.1f wakeups/s", span.use.cpuPercent,
                span.frames.perSecond, span.use.wakeupsPerSecond);
}

// Whether the process drew through Mesa's OpenGL (its maps hold a Mesa driver).
std::string rendererSeen(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("swrast_dri") != std::string::npos ||
        line.find("libgallium") != std::string::npos ||
        line.find("_dri.so") != std::string::npos) {
      return "opengl";
    }
  }
  return "software";
}

std::string machine() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  return format("%.0f cores, ", double(sysconf(_SC_NPROCESSORS_ONLN))) + model +
         format(", load %.1f %.1f %.1f", load[0], load[1], load[2]);
}

// One renderer's run: figures of the application and of the baseline, by scenario.
class Run {
 public:
  Run(const Options& options, const Renderer& renderer, std::vector<Row>& rows)
      : options_(options), renderer_(renderer), rows_(rows) {}

  void all() {
    if (wants("exec") || wants("memory") || wants("idle") || wants("request") ||
        wants("settings") || wants("quit") || wants("player")) {
      quietApplication();
    }
    if (wants("working") || wants("working-open")) workingApplication();
    if (wants("load")) loadedApplication();
    if (wants("many-idle")) manySessionsApplication();
    if (wants("music")) musicApplication();
    if (wants("hostile")) hostileApplications();
    if (wants("player")) playerApplications();
    if (wants("hostile") || wants("hostile-plans")) hostilePlans();
    baselineWindow();
    report();
  }

 private:
  bool wants(const std::string& scenario) const {
    return options_.scenario.empty() || options_.scenario == scenario;
  }

  std::string folder(const std::string& name) {
    const std::string path = folderRoot + "/" + renderer_.name + "-" + name;
    std::filesystem::create_directories(path);
    return path;
  }

  void shot(const Desk& desk, const std::string& name) {
    if (options_.keep.empty()) return;
    const std::string command = "import -display " + desk.display() + " -window root '" +
                                options_.keep + "/" + renderer_.name + "-" + name +
                                ".png' 2>/dev/null";
    [[maybe_unused]] const int status = std::system(command.c_str());
  }

  void fail(const std::string& what, const Launch* launch = nullptr) {
    std::fprintf(stderr, "[%s] %s\n", renderer_.name.c_str(), what.c_str());
    if (launch) {
      std::ifstream log(launch->log());
      std::fprintf(stderr, "%s\n", std::string((std::istreambuf_iterator<char>(log)),
                                               std::istreambuf_iterator<char>())
                                       .substr(0, 4000)
                                       .c_str());
    }
  }

  // Starts the application on `desk` and waits for its island's first frame; the island's
  // window, or 0.
  uint32_t startApplication(Launch& launch, const DamageWatch& watch, double* execMs = nullptr) {
    const double start = ProcessMeter::monotonicSeconds();
    if (!launch.startApplication(options_.app)) return 0;
    double drawn = -1;
    waitFor([&] {
      drawn = watch.firstDamageOf(uint32_t(launch.pid()), kIslandTitle, start);
      return drawn >= 0 || !launch.isRunning();
    }, 60);
    if (drawn < 0) {
      fail("the island was not drawn", &launch);
      return 0;
    }
    if (execMs) *execMs = (drawn - start) * 1000;
    app_.renderer = rendererSeen(launch.pid());
    const auto windows = watch.windows(uint32_t(launch.pid()), kIslandTitle);
    return windows.empty() ? 0 : windows.back();
  }

  // Opens the island with a click and picks its agents tab.
  bool openAgentsTab(Desk& desk, const DamageWatch& watch, uint32_t island, int closedHeight) {
    desk.click(kIslandX, kIslandY);
    if (!waitTaller(watch, island, closedHeight, 15)) {
      fail("a click did not open the island");
      return false;
    }
    // Its header takes clicks once revealed: once the window has drawn nothing for a while.
    waitQuiet(watch, island, 0.3, 10);
    sleepSeconds(1);
    shot(desk, "opened");
    // A second click on the picked tab changes nothing; it makes sure of a first one that came
    // while the header was still being revealed.
    desk.click(kAgentsTabX, kAgentsTabY);
    sleepSeconds(0.5);
    desk.click(kAgentsTabX, kAgentsTabY);
    // The pointer rests on the header's empty middle, so that no tooltip stays open while
    // measuring (and, as a user's would, stays over the island).
    sleepSeconds(0.2);
    desk.movePointer(kHeaderX, kHeaderY);
    return true;
  }

  // Waits until `window` has drawn nothing for `quiet` seconds (or `seconds` have passed).
  static void waitQuiet(const DamageWatch& watch, uint32_t window, double quiet, double seconds) {
    waitFor([&] { return ProcessMeter::monotonicSeconds() - watch.lastDamage(window) > quiet; },
            seconds);
  }

  // Opens after a click or request: waits until `window` is well taller than the closed
  // island's `height` (hovering grows it by a few points only).
  static bool waitTaller(const DamageWatch& watch, uint32_t window, int height, double seconds) {
    return waitFor([&] { return watch.size(window).second > height + kOpenGrowth; }, seconds);
  }

  void quietApplication() {
    Desk desk(folder("desk-quiet"));
    if (!desk.isReady()) return fail(desk.error());
    DamageWatch watch(desk.display());
    Launch launch(folder("app-quiet"), desk.display(), renderer_.environment);
    double execMs = -1;
    const double started = ProcessMeter::monotonicSeconds();
    const uint32_t island = startApplication(launch, watch, &execMs);
    if (!island) return;
    app_.exec = execMs;
    // Start-up work (hook installation, probes) settles first.
    sleepSeconds(3);
    app_.residentMb = ProcessMeter::residentMegabytes(launch.pid());
    app_.threads = ProcessMeter::threads(launch.pid());
    closedHeight_ = watch.size(island).second;
    closedWidth_ = watch.size(island).first;
    shot(desk, "closed");
    if (wants("idle")) {
      // Idle means after the work deferred past start-up (the settings window and the open
      // island built in idle time, the first probes): from 20 s after the start on.
      sleepSeconds(std::max(0.0, kIdleAfterStartSeconds -
                                     (ProcessMeter::monotonicSeconds() - started)));
      app_.idle = measure(launch.pid(), watch, island, std::max(options_.seconds, kIdleSeconds));
    }

    if (wants("request") || wants("settings")) {
      const std::vector<std::string> bridgeEnvironment = Hooks::flatten(launch.environment());
      for (int round = 0; round < 6; ++round) {
        // The permission request waits in the bridge until answered; the bridge is ended and
        // the island closed with a click beside it before the next round.
        const double start = ProcessMeter::monotonicSeconds();
        auto bridge = Child::start({options_.bridge, "--agent", "claude"}, launch.environment(),
                                   {.log = {}, .pipeStdin = true});
        if (!bridge) return fail("cannot start the bridge");
        const std::string request = Hooks::event("PermissionRequest", "bench-request");
        [[maybe_unused]] auto written = write(bridge->stdinFd(), request.data(), request.size());
        close(bridge->stdinFd());
        double drawn = -1;
        waitFor([&] {
          drawn = watch.firstDamage(island, start, closedHeight_ + kOpenGrowth);
          return drawn >= 0;
        }, 30);
        if (drawn < 0) return fail("the request did not open the island", &launch);
        (round == 0 ? app_.requestCold : app_.requestWarm).push_back((drawn - start) * 1000);
        sleepSeconds(1);
        openSize_ = watch.size(island);
        if (round == 0) shot(desk, "request");
        bridge->stop();
        desk.click(kBesideX, kBesideY);
        if (!waitFor([&] { return watch.size(island).second <= closedHeight_; }, 15)) {
          return fail("the island did not close after the request");
        }
        sleepSeconds(1);
      }
    }

    if (wants("settings")) {
      desk.click(kIslandX, kIslandY);
      if (!waitTaller(watch, island, closedHeight_, 15)) return fail("a click did not open the island");
      waitQuiet(watch, island, 0.3, 10);
      shot(desk, "open");
      const double start = desk.click(kSettingsX, kSettingsY);
      if (start < 0) return fail("cannot click the settings button");
      double drawn = -1;
      waitFor([&] {
        drawn = watch.firstDamageOf(uint32_t(launch.pid()), kSettingsTitle, start);
        return drawn >= 0;
      }, 30);
      if (drawn < 0) return fail("the settings window was not drawn", &launch);
      app_.settings = (drawn - start) * 1000;
      sleepSeconds(1);
      shot(desk, "settings");
    }
    app_.quit = launch.quit();
  }

  void workingApplication() {
    Desk desk(folder("desk-working"));
    if (!desk.isReady()) return fail(desk.error());
    DamageWatch watch(desk.display());
    Launch launch(folder("app-working"), desk.display(), renderer_.environment);
    const uint32_t island = startApplication(launch, watch);
    if (!island) return;
    sleepSeconds(3);
    const int closedHeight = watch.size(island).second;
    // One session: a prompt, then PreToolUse and PostToolUse every second.
    HookLoad agent(options_.bridge, launch.environment(), 1, 2.0, 1);
    sleepSeconds(2);
    shot(desk, "working");
    if (wants("working")) app_.working = measure(launch.pid(), watch, island, options_.seconds);
    if (wants("working-open")) {
      if (!openAgentsTab(desk, watch, island, closedHeight)) return;
      sleepSeconds(2);
      shot(desk, "working-open");
      if (watch.size(island).second <= closedHeight) return fail("the island closed");
      app_.workingOpen = measure(launch.pid(), watch, island, options_.seconds);
    }
  }

  void loadedApplication() {
    Desk desk(folder("desk-load"));
    if (!desk.isReady()) return fail(desk.error());
    DamageWatch watch(desk.display());
    Launch launch(folder("app-load"), desk.display(), renderer_.environment);
    const uint32_t island = startApplication(launch, watch);
    if (!island) return;
    sleepSeconds(3);
    const int closedHeight = watch.size(island).second;
    // 200 sessions, 5 events a second each, written to the socket on a fixed schedule.
    SocketLoad load(launch.supportDir() + "/zizodu.sock", 200, 5.0);
    sleepSeconds(4);  // every session's prompt first
    // Then until the application has caught up with the start (at most 30 s more).
    for (int second = 0; second < 30 && load.unanswered() > 50; ++second) sleepSeconds(1);
    load.take();
    sleepSeconds(options_.seconds / 2);
    app_.loadClosed = load.take();
    if (!openAgentsTab(desk, watch, island, closedHeight)) return;
    sleepSeconds(2);
    shot(desk, "load");
    if (watch.size(island).second <= closedHeight) return fail("the island closed under load");
    load.take();
    app_.load = measure(launch.pid(), watch, island, options_.seconds);
    app_.loadOpen = load.take();
    // The same while the user scrolls the rows, which asks for a frame at the screen's rate.
    app_.loadScrolling = measureScrolling(desk, kListX, kListY, launch.pid(), watch, island,
                                          options_.seconds);
    app_.loadScrollingTrips = load.take();
  }

  // Ten thousand working sessions sent through the socket, then nothing: what the application
  // costs while they only sit there, closed and with the agents tab open.
  void manySessionsApplication() {
    Desk desk(folder("desk-many"));
    if (!desk.isReady()) return fail(desk.error());
    DamageWatch watch(desk.display());
    Launch launch(folder("app-many"), desk.display(), renderer_.environment);
    const uint32_t island = startApplication(launch, watch);
    if (!island) return;
    sleepSeconds(3);
    const int closedHeight = watch.size(island).second;
    {
      SocketLoad load(launch.supportDir() + "/zizodu.sock", kManySessions,
                      kManyEventsPerSecond / kManySessions, kManyRounds);
      if (!waitFor([&] { return load.finished(); }, 600)) {
        return fail("the sessions were not all answered", &launch);
      }
      app_.manyLoaded = load.take();
    }
    // The answers come once the main thread has handled each event; what they set off on
    // later turns (rows, the island's look) settles here.
    sleepSeconds(5);
    shot(desk, "many-closed");
    app_.manyClosed = measure(launch.pid(), watch, island, kManyIdleSeconds);
    if (!openAgentsTab(desk, watch, island, closedHeight)) return;
    sleepSeconds(2);
    shot(desk, "many-open");
    if (watch.size(island).second <= closedHeight) return fail("the island closed");
    app_.manyOpen = measure(launch.pid(), watch, island, kManyIdleSeconds);
  }

  void musicApplication() {
    Desk desk(folder("desk-music"));
    if (!desk.isReady()) return fail(desk.error());
    // A session bus of the run's own, mpv playing a tone (no sound device) and telling it
    // through its MPRIS plug-in.
    SessionBus bus;
    if (bus.address().empty()) return fail("no session bus");
    auto player = Child::start({"mpv", "--no-config", "--really-quiet", "--idle=no", "--no-video",
                                "--ao=null", "--script=/usr/lib/mpv-mpris/mpris.so",
                                "av://lavfi:sine=frequency=440"},
                               bus.on(currentEnvironment()), {});
    if (!player) return fail("cannot start mpv");
    DamageWatch watch(desk.display());
    Launch launch(folder("app-music"), desk.display(), bus.on(renderer_.environment));
    const uint32_t island = startApplication(launch, watch);
    if (!island) return;
    sleepSeconds(4);
    shot(desk, "music");
    const ProcessSample playerBefore = ProcessMeter::sample(player->pid());
    app_.music = measure(launch.pid(), watch, island, options_.seconds);
    app_.player = ProcessMeter::between(playerBefore, ProcessMeter::sample(player->pid()));
  }

  // What a misbehaving player did to the application: the socket's answers before it
  // misbehaved and while it did, and then how SIGTERM ended the application.
  struct PlayerRun {
    SocketProbe::Result before, during;
    std::string detail;
    Launch::Quitting quitting;
  };

  // The misbehaving MPRIS player of the application's tests, on a bus of the run's own: the
  // socket probed while it floods change signals and then SIGTERM during the flood; the same
  // while the island opens on its track with a 10 MB title. Each application is first probed
  // for as long before the player misbehaves, the baseline of its own figures.
  void playerApplications() {
    for (const int titleBytes : {0, kLongTitleBytes}) {
      const std::string name = titleBytes ? "player-title" : "player-flood";
      Desk desk(folder("desk-" + name));
      if (!desk.isReady()) return fail(desk.error());
      SessionBus bus;
      if (bus.address().empty()) return fail("no session bus");
      StressPlayer player(folder(name), bus.on(currentEnvironment()), titleBytes);
      if (!player.isRunning()) return fail("cannot start the stress player");
      DamageWatch watch(desk.display());
      Launch launch(folder("app-" + name), desk.display(), bus.on(renderer_.environment));
      if (!startApplication(launch, watch)) return;
      if (!waitFor([&] { return player.readings() >= 1; }, 30)) {
        return fail("the application did not read the player", &launch);
      }
      // Past the work deferred after the start (the settings window is made after 4 s).
      sleepSeconds(6);
      PlayerRun run;
      {
        SocketProbe probe(launch.supportDir() + "/zizodu.sock", kPlayerProbeMs,
                          /*ofASession=*/false);
        sleepSeconds(options_.seconds / 2);
        run.before = probe.take();
        if (titleBytes) {
          desk.click(kIslandX, kIslandY);
          sleepSeconds(1);
          desk.click(kHomeTabX, kHomeTabY);
          sleepSeconds(options_.seconds / 2 - 1);
          shot(desk, name);
        } else {
          player.flood();
          waitFor([&] { return player.signalsSent() >= 1000; }, 30);
          probe.take();
          sleepSeconds(options_.seconds / 2);
          run.detail = format("%.0f signals, %.0f readings; ", player.signalsSent(),
                              player.readings());
        }
        run.during = probe.take();
      }
      run.quitting = launch.quit();
      (titleBytes ? app_.playerTitle : app_.playerFlood) = run;
    }
  }

  // What one hostile peer did to the application: whether it still ran, what the probe saw
  // and the most memory it held.
  struct Attack {
    std::string name;
    std::string detail;
    bool alive = false;
    SocketProbe::Result probe;
    std::optional<PingProbe::Result> ping;  // when the island's window was found
    double peakMb = 0;
    double quitMs = -1;  // from SIGTERM to the end of the process, when timed
    // The row this one is measured against, by its name; none for most.
    std::string baselineName;
  };

  static std::string describeAttack(const Attack& attack) {
    const auto& p = attack.probe;
    return std::string(attack.alive ? "running" : "ENDED") + "; " + attack.detail +
           format("; probe answered %.0f, longest %.0f ms (%.1f s in), p99 %.0f ms", p.answered,
                  p.maxMs, p.maxAtSeconds, p.p99Ms) +
           format(", turned away %.0f, unanswered %.0f", p.turnedAway, p.unanswered) +
           (attack.ping ? format("; main thread (X ping) longest %.0f ms (%.1f s in), p99 "
                                 "%.0f ms, unanswered %.0f",
                                 attack.ping->maxMs, attack.ping->maxAtSeconds, attack.ping->p99Ms,
                                 attack.ping->unanswered)
                        : std::string()) +
           format("; peak RSS %.0f MB", attack.peakMb) +
           (attack.quitMs >= 0 ? format("; quit in %.0f ms", attack.quitMs) : std::string());
  }

  // A line of /proc/PID/status given in kB ("VmRSS:", "VmHWM:"), in MB; 0 when missing.
  static double statusMegabytes(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + key.size()) / 1024;
    }
    return 0;
  }
  static double residentMegabytes(pid_t pid) { return statusMegabytes(pid, "VmRSS:"); }
  static double peakResidentMegabytes(pid_t pid) { return statusMegabytes(pid, "VmHWM:"); }

  static int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      return fd;
    }
    if (fd >= 0) close(fd);
    return -1;
  }

  // Whether the application has closed `fd` (its end of the stream, or a reset).
  static bool closedByPeer(int fd) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return false;
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
  }

  // Keeps `count` connections open that send one byte of a request every `byteEvery` seconds
  // (never when 0) and no newline, for `seconds`; one the application closes is opened again.
  static void misbehave(const std::string& path, int count, double byteEvery, double seconds) {
    std::vector<int> fds(size_t(count), -1);
    const double end = ProcessMeter::monotonicSeconds() + seconds;
    double nextByte = ProcessMeter::monotonicSeconds();
    while (ProcessMeter::monotonicSeconds() < end) {
      const bool byteDue = byteEvery > 0 && ProcessMeter::monotonicSeconds() >= nextByte;
      if (byteDue) nextByte += byteEvery;
      for (int& fd : fds) {
        if (fd >= 0 && closedByPeer(fd)) {
          close(fd);
          fd = -1;
        }
        if (fd < 0) {
          fd = connectTo(path);
          if (fd >= 0 && byteEvery > 0) [[maybe_unused]] auto n = send(fd, "{", 1, MSG_NOSIGNAL);
        } else if (byteDue) {
          [[maybe_unused]] auto n = send(fd, "\"", 1, MSG_NOSIGNAL);
        }
      }
      usleep(10000);
    }
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }

  // Sends `count` permission requests that wait for the user, one connection each, each of a
  // session of its own; the connections.
  static std::vector<int> sendWaitingRequests(const std::string& path, int count) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
      const int fd = connectTo(path);
      if (fd < 0) continue;
      ZizoduRequest request;
      request.id = makeUuid();
      request.agent = AgentKind::claude;
      request.payload = R"({"hook_event_name":"PermissionRequest","session_id":"waiting-)" +
                        std::to_string(i) +
                        R"(","cwd":"/tmp","tool_name":"Bash","tool_input":{"command":"ls"}})";
      request.expectsReply = true;
      const std::string line = ZizoduProtocol::encode(request) + "\n";
      [[maybe_unused]] auto n = send(fd, line.data(), line.size(), MSG_NOSIGNAL);
      fds.push_back(fd);
    }
    return fds;
  }

  // Permission requests that wait for the user, one connection each; how many the application
  // kept waiting and how many it turned away, a second after the last was sent. A few of the
  // kept ones then stop waiting, as agents answered in their terminals do: a full application
  // turns every other client away at once, which leaves nothing to time. The rest are closed
  // after `seconds`.
  static std::string waitingRequests(const std::string& path, int count, double seconds) {
    constexpr int kStopWaiting = 8;
    const std::vector<int> fds = sendWaitingRequests(path, count);
    sleepSeconds(1);
    std::vector<int> kept;
    int turnedAway = 0;
    for (int fd : fds) {
      if (closedByPeer(fd)) {
        ++turnedAway;
        close(fd);
      } else {
        kept.push_back(fd);
      }
    }
    const size_t stopped = std::min(kept.size(), size_t(kStopWaiting));
    for (size_t i = 0; i < stopped; ++i) close(kept[kept.size() - 1 - i]);
    kept.resize(kept.size() - stopped);
    sleepSeconds(std::max(0.0, seconds - 1));
    for (int fd : kept) close(fd);
    return std::to_string(kept.size() + stopped) + " kept waiting, " +
           std::to_string(turnedAway) + " turned away; " + std::to_string(stopped) +
           " then stopped waiting";
  }

  // One request line of `megabytes` (a valid start, then padding, never ended in time) sent as
  // fast as the application reads it: how much it took and how long until it closed the
  // connection.
  static std::string hugeLine(const std::string& path, double megabytes) {
    const int fd = connectTo(path);
    if (fd < 0) return "no connection";
    const std::string chunk(1 << 20, 'x');
    const double start = ProcessMeter::monotonicSeconds();
    double sent = 0;
    bool cutOff = !send(fd, "{\"id\":\"", 7, MSG_NOSIGNAL);
    while (!cutOff && sent < megabytes) {
      const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) cutOff = true;
      else sent += double(n) / double(1 << 20);
    }
    if (!cutOff) [[maybe_unused]] auto n = send(fd, "\n", 1, MSG_NOSIGNAL);
    const double seconds = ProcessMeter::monotonicSeconds() - start;
    close(fd);
    return cutOff ? format("cut off after %.1f MB, %.2f s", sent, seconds)
                  : format("all %.0f MB taken in %.2f s", sent, seconds);
  }

  // `count` permission requests that wait, under the application's own high limit of open
  // files; a second later the limit is lowered to `limit` (soft and hard) from outside, as
  // `prlimit --pid` does; what the application then kept and closed, a second after. The rest
  // are closed after `seconds`.
  static std::string waitingWhileTheLimitFalls(const std::string& path, pid_t pid, int count,
                                               int limit, double seconds) {
    const std::vector<int> fds = sendWaitingRequests(path, count);
    sleepSeconds(1);
    const rlimit lowered{rlim_t(limit), rlim_t(limit)};
    const bool set = prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr) == 0;
    sleepSeconds(1);
    const auto closed = std::count_if(fds.begin(), fds.end(), closedByPeer);
    sleepSeconds(std::max(0.0, seconds - 2));
    for (int fd : fds) close(fd);
    return std::to_string(fds.size()) + " waiting, limit " + (set ? "lowered" : "NOT lowered") +
           "; then " + std::to_string(closed) + " handed back";
  }

  // What the application's process spent while `run` ran, after what it tells.
  static std::string withCpu(pid_t pid, const std::function<std::string()>& run) {
    const ProcessSample before = ProcessMeter::sample(pid);
    const std::string detail = run();
    const ProcessSample after = ProcessMeter::sample(pid);
    return detail + format("; %.1f s of CPU in %.0f s", after.cpuSeconds - before.cpuSeconds,
                           after.wallSeconds - before.wallSeconds);
  }

  // Starts an application (through `wrapper`), lets its start-up work settle, runs `attack`
  // while the probe asks, then a few seconds more for what the attack left behind.
  void attack(const std::string& name, const std::vector<std::string>& wrapper,
              const std::function<std::string(const std::string& socket)>& run,
              const Environment& extra = {}, bool timeQuit = false,
              const std::string& baselineName = {}) {
    Desk desk(folder("desk-hostile"));
    if (!desk.isReady()) return fail(desk.error());
    DamageWatch watch(desk.display());
    Environment environment = renderer_.environment;
    for (const auto& [variable, value] : extra) environment[variable] = value;
    Launch launch(folder("app-hostile-" + std::to_string(attacks_.size())), desk.display(),
                  environment);
    const double start = ProcessMeter::monotonicSeconds();
    if (!launch.startApplication(options_.app, wrapper)) return fail("cannot start " + name);
    attacked_ = {launch.pid(), desk.display()};
    double drawn = -1;
    waitFor([&] {
      drawn = watch.firstDamageOf(uint32_t(launch.pid()), kIslandTitle, start);
      return drawn >= 0 || !launch.isRunning();
    }, 60);
    if (drawn < 0) return fail("the island was not drawn", &launch);
    app_.renderer = rendererSeen(launch.pid());
    // Past the work deferred after the start (the settings window is made after 4 s).
    sleepSeconds(6);
    const std::string socket = launch.supportDir() + "/zizodu.sock";
    Attack result;
    result.name = name;
    result.baselineName = baselineName;
    {
      const auto islands = watch.windows(uint32_t(launch.pid()), kIslandTitle);
      std::optional<PingProbe> ping;
      if (!islands.empty()) ping.emplace(desk.display(), islands.back(), kProbeMs);
      SocketProbe probe(socket, kProbeMs);
      result.detail = run(socket);
      sleepSeconds(3);
      result.probe = probe.take();
      if (ping && ping->isRunning()) result.ping = ping->take();
    }
    result.alive = launch.isRunning();
    result.peakMb = peakResidentMegabytes(launch.pid());
    if (!result.alive) fail(name + ": the application ended", &launch);
    if (timeQuit && result.alive) {
      const double quitting = ProcessMeter::monotonicSeconds();
      launch.stop();
      result.quitMs = (ProcessMeter::monotonicSeconds() - quitting) * 1000;
    }
    attacks_.push_back(result);
  }

  // The first seconds of a start, probed from the moment the socket exists.
  void probedStart() {
    Desk desk(folder("desk-start"));
    if (!desk.isReady()) return fail(desk.error());
    Launch launch(folder("app-start"), desk.display(), renderer_.environment);
    const std::string socket = launch.supportDir() + "/zizodu.sock";
    if (!launch.startApplication(options_.app)) return fail("cannot start the application");
    if (!waitFor([&] { return access(socket.c_str(), F_OK) == 0 || !launch.isRunning(); }, 60) ||
        !launch.isRunning()) {
      return fail("the socket did not appear", &launch);
    }
    Attack result;
    result.name = "start";
    {
      SocketProbe probe(socket, kStartProbeMs);
      sleepSeconds(kStartProbeSeconds);
      result.probe = probe.take();
    }
    result.detail = format("for %.0f s from the socket's appearance", kStartProbeSeconds);
    app_.renderer = rendererSeen(launch.pid());
    result.alive = launch.isRunning();
    result.peakMb = peakResidentMegabytes(launch.pid());
    attacks_.push_back(result);
  }

  void hostileApplications() {
    probedStart();
    attack(format("%.0f waiting permission requests at a %.0f-file limit", kWaitingRequests,
                  kTightFileLimit),
           {"prlimit", "--nofile=" + std::to_string(kTightFileLimit) + ":" +
                           std::to_string(kTightFileLimit)},
           [](const std::string& socket) {
             return waitingRequests(socket, kWaitingRequests, 5);
           });
    // Most desktops give a far higher hard limit (the bench's own here), which the application
    // takes: every request is kept waiting.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    attack(format("%.0f waiting permission requests at a %.0f-file soft limit", kWaitingRequests,
                  kTightFileLimit),
           {"prlimit", "--nofile=" + std::to_string(kTightFileLimit) + ":" +
                           std::to_string(files.rlim_max)},
           [](const std::string& socket) {
             return waitingRequests(socket, kWaitingRequests, 5);
           });
    peerStorms();
    attack("a request line a byte every 1.5 s, never ended", {}, [&](const std::string& socket) {
      misbehave(socket, 1, 1.5, options_.seconds);
      return format("for %.0f s, opened again when closed", options_.seconds);
    });
    attack(format("%.0f idle connections", kIdleConnections), {}, [&](const std::string& socket) {
      misbehave(socket, kIdleConnections, 0, options_.seconds);
      return format("for %.0f s, opened again when closed", options_.seconds);
    });
    attack(format("%.0f sessions arriving within one second", kBurstSessions), {},
           [](const std::string& socket) {
             SocketLoad load(socket, kBurstSessions, 1.0, 1);
             waitFor([&] { return load.finished(); }, 60);
             const SocketLoad::Result sent = load.take();
             return format("%.0f answered, %.0f unanswered, their p99 %.1f ms",
                           sent.answered, sent.failed, sent.p99Ms);
           });
  }

  // Peers that send far more than the application can take: one line of 100 MB, the open-file
  // limit lowered under 1,000 waiting requests, a screensaver's signal storm and a tray that
  // comes and goes 50 times a second.
  void peerStorms() {
    attack(format("one request line of %.0f MB", kHugeLineMegabytes), {},
           [](const std::string& socket) { return hugeLine(socket, kHugeLineMegabytes); });
    attack(format("%.0f waiting permission requests, then the open-file limit lowered to %.0f",
                  kWaitingRequests, kTightFileLimit),
           {}, [&](const std::string& socket) {
             return waitingWhileTheLimitFalls(socket, attacked_.pid, kWaitingRequests,
                                              kTightFileLimit, 6);
           });
    auto bus = Child::start({"dbus-daemon", "--session", "--nofork", "--print-address=3"},
                            currentEnvironment(), {.log = {}, .pipeStdin = false, .extraPipe = true});
    std::string address = bus ? bus->readExtraLine(10000) : "";
    if (address.empty()) return fail("no session bus");
    address.pop_back();
    attack(format("a screensaver sending %.0f signals", kScreenSaverSignals), {},
           [&](const std::string&) {
             return withCpu(attacked_.pid, [&] {
               Environment environment = currentEnvironment();
               environment["DBUS_SESSION_BUS_ADDRESS"] = address;
               const std::string log = folder("storm") + "/storm.log";
               auto storm = Child::start({"/usr/bin/python3",
                                          TAMBERLYN_SOURCE_DIR "/tests/Platform/screensaver_storm.py",
                                          "--count", std::to_string(kScreenSaverSignals),
                                          "--per-second",
                                          std::to_string(int(kScreenSaverSignals / options_.seconds))},
                                         environment, {.log = log});
               const double start = ProcessMeter::monotonicSeconds();
               const bool done = waitFor([&] {
                 std::ifstream output(log);
                 const std::string said((std::istreambuf_iterator<char>(output)),
                                        std::istreambuf_iterator<char>());
                 return said.find("done") != std::string::npos;
               }, 2 * options_.seconds);
               return std::string(done ? "all sent" : "NOT all sent") +
                      format(" in %.1f s", ProcessMeter::monotonicSeconds() - start);
             });
           },
           {{"DBUS_SESSION_BUS_ADDRESS", address}});
    attack(format("an XEmbed tray that appears and goes %.0f times a second",
                  kTrayAppearancesPerSecond),
           {}, [&](const std::string&) {
             return withCpu(attacked_.pid, [&] {
               FlickeringTray tray(attacked_.display, kTrayAppearancesPerSecond);
               sleepSeconds(options_.seconds);
               return format("%.0f appearances", tray.appearances());
             });
           });
  }

  // Plans, each through a connection that waits for its answer, as the bridge's does.
  void hostilePlans() {
    attack(format("%.0f plans of %.0f MB each, all waiting", kHugePlans, kHugePlanBytes / 1e6),
           {}, [](const std::string& socket) {
             std::vector<int> fds;
             const double start = ProcessMeter::monotonicSeconds();
             for (int i = 0; i < kHugePlans; ++i) {
               const int fd = PlanLoad::send(socket, "huge-plan-" + std::to_string(i),
                                             PlanLoad::markdown(kHugePlanBytes, i));
               if (fd >= 0) fds.push_back(fd);
             }
             const double sent = ProcessMeter::monotonicSeconds() - start;
             sleepSeconds(2);
             const auto kept = std::count_if(fds.begin(), fds.end(), [](int fd) {
               return !PlanLoad::closedByApplication(fd);
             });
             sleepSeconds(3);
             for (int fd : fds) close(fd);
             return format("sent in %.1f s, %.0f kept waiting", sent, double(kept));
           });
    attack(format("%.0f plans of %.0f MB one after another through one session, each replacing "
                  "the one before",
                  kStreamedPlans, kStreamedPlanBytes / 1e6),
           {}, [](const std::string& socket) {
             int previous = -1, sent = 0;
             double next = ProcessMeter::monotonicSeconds();
             for (int i = 0; i < kStreamedPlans; ++i) {
               const int fd = PlanLoad::send(socket, "planner",
                                             PlanLoad::markdown(kStreamedPlanBytes, i));
               sent += fd >= 0;
               // The agent that sent the plan before stopped waiting for it.
               if (previous >= 0) close(previous);
               previous = fd;
               next += kStreamedPlanEvery;
               sleepSeconds(std::max(0.0, next - ProcessMeter::monotonicSeconds()));
             }
             const bool waiting = previous >= 0 && !PlanLoad::closedByApplication(previous);
             // The last plan waits while the application quits.
             return format("%.0f sent, the last ", sent) +
                    (waiting ? "kept waiting" : "NOT WAITING");
           },
           {}, /*timeQuit=*/true);
    burstOfPlans();
    attack(format("a plan of a list nested %.0f deep", kNestedPlanLevels), {},
           [](const std::string& socket) {
             const int fd = PlanLoad::send(socket, "nested-plan",
                                           PlanLoad::nestedList(kNestedPlanLevels));
             sleepSeconds(5);
             const bool waiting = fd >= 0 && !PlanLoad::closedByApplication(fd);
             if (fd >= 0) close(fd);
             return std::string(waiting ? "kept waiting" : "NOT WAITING");
           });
  }

  // Plans of about 200 KB through one session 20 ms apart: one at a time, each bridge leaving
  // before the next plan comes; then all of them kept waiting, never answered, while the
  // application quits. The settled memory is read once the burst has been taken in.
  void burstOfPlans() {
    const std::string oneAtATime = format(
        "%.0f plans of %.0f lines through one session one at a time, each withdrawn before "
        "the next",
        double(kBurstPlans), double(kBurstPlanLines));
    attack(
        oneAtATime, {},
        [&](const std::string& socket) {
          int sent = 0;
          double next = ProcessMeter::monotonicSeconds();
          for (int i = 0; i < kBurstPlans; ++i) {
            const int fd = PlanLoad::send(socket, "planner", PlanLoad::steps(kBurstPlanLines, i));
            sent += fd >= 0;
            next += kBurstPlanEvery;
            sleepSeconds(std::max(0.0, next - ProcessMeter::monotonicSeconds()));
            if (fd >= 0) close(fd);
          }
          sleepSeconds(kBurstSettleSeconds);
          return format("%.0f sent; RSS %.0f MB settled", double(sent),
                        residentMegabytes(attacked_.pid));
        },
        {}, /*timeQuit=*/true);
    attack(
        format("%.0f plans of %.0f lines through one session %.0f ms apart, all kept waiting",
               double(kBurstPlans), double(kBurstPlanLines), kBurstPlanEvery * 1000),
        {},
        [&](const std::string& socket) {
          std::vector<int> fds;
          double next = ProcessMeter::monotonicSeconds();
          for (int i = 0; i < kBurstPlans; ++i) {
            const int fd = PlanLoad::send(socket, "planner", PlanLoad::steps(kBurstPlanLines, i));
            if (fd >= 0) fds.push_back(fd);
            next += kBurstPlanEvery;
            sleepSeconds(std::max(0.0, next - ProcessMeter::monotonicSeconds()));
          }
          sleepSeconds(kBurstSettleSeconds);
          const double settled = residentMegabytes(attacked_.pid);
          const auto waiting = std::count_if(
              fds.begin(), fds.end(), [](int fd) { return !PlanLoad::closedByApplication(fd); });
          // The bridges keep waiting while the application quits; closed only after.
          burstBridges_ = std::move(fds);
          return format("%.0f sent, %.0f kept waiting; RSS %.0f MB settled",
                        double(burstBridges_.size()), double(waiting), settled);
        },
        {}, /*timeQuit=*/true, oneAtATime);
    for (int fd : burstBridges_) close(fd);
    burstBridges_.clear();
  }

  void baselineWindow() {
    Desk desk(folder("desk-baseline"));
    if (!desk.isReady()) return fail(desk.error());
    DamageWatch watch(desk.display());
    Launch launch(folder("baseline"), desk.display(), renderer_.environment);
    const int closedWidth = closedWidth_ > 0 ? closedWidth_ : 240;
    const int closedHeight = closedHeight_ > 0 ? closedHeight_ : 40;
    const auto open = openSize_.second > 0 ? openSize_ : std::pair<int, int>{680, 300};
    const double start = ProcessMeter::monotonicSeconds();
    if (!launch.startBaseline(options_.baseline, closedWidth, closedHeight)) return;
    double drawn = -1;
    waitFor([&] {
      drawn = watch.firstDamageOf(uint32_t(launch.pid()), kBaselineTitle, start);
      return drawn >= 0 || !launch.isRunning();
    }, 60);
    if (drawn < 0) return fail("the baseline was not drawn", &launch);
    base_.exec = (drawn - start) * 1000;
    const uint32_t window = watch.windows(uint32_t(launch.pid()), kBaselineTitle).back();
    sleepSeconds(3);
    base_.renderer = rendererSeen(launch.pid());
    base_.residentMb = ProcessMeter::residentMegabytes(launch.pid());
    base_.threads = ProcessMeter::threads(launch.pid());
    const double idleSeconds = wants("idle")        ? std::max(options_.seconds, kIdleSeconds)
                               : wants("many-idle") ? std::max(options_.seconds, kManyIdleSeconds)
                                                    : options_.seconds;
    base_.idle = measure(launch.pid(), watch, window, idleSeconds);
    const std::string openLine =
        std::to_string(open.first) + " " + std::to_string(open.second);
    const std::string closeLine = std::to_string(closedWidth) + " " + std::to_string(closedHeight);
    for (int round = 0; round < 6; ++round) {
      const double opening = ProcessMeter::monotonicSeconds();
      launch.tellBaseline("open " + openLine);
      double first = -1;
      waitFor([&] {
        first = watch.firstDamage(window, opening, closedHeight + kOpenGrowth);
        return first >= 0;
      }, 30);
      if (first < 0) return fail("the baseline did not open", &launch);
      (round == 0 ? base_.requestCold : base_.requestWarm).push_back((first - opening) * 1000);
      sleepSeconds(1);
      if (round == 5) break;  // stays open for the open figures
      launch.tellBaseline("close " + closeLine);
      waitFor([&] { return watch.size(window).second <= closedHeight; }, 15);
      sleepSeconds(0.5);
    }
    shot(desk, "baseline-open");
    base_.open = measure(launch.pid(), watch, window,
                         wants("many-idle") ? std::max(options_.seconds, kManyIdleSeconds)
                                            : options_.seconds);
    const double second = ProcessMeter::monotonicSeconds();
    launch.tellBaseline("second 760 560");
    double drawn2 = -1;
    waitFor([&] {
      drawn2 = watch.firstDamageOf(uint32_t(launch.pid()), kBaselineSecondTitle, second);
      return drawn2 >= 0;
    }, 30);
    base_.settings = drawn2 < 0 ? -1 : (drawn2 - second) * 1000;
  }

  void add(const std::string& scenario, const std::string& figure, const std::string& baseline,
           const std::string& goal) {
    // The renderer forced, and what the process was seen to load.
    rows_.push_back({scenario, renderer_.name == app_.renderer ? renderer_.name
                                   : renderer_.name + " (seen: " + app_.renderer + ")",
                     figure, baseline, goal});
  }

  static std::string manyLabel() {
    const std::string digits = std::to_string(kManySessions);
    std::string count;
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) count += ',';
      count += digits[i];
    }
    return count + " working sessions, nothing arriving";
  }

  static std::string ms(double value) { return value < 0 ? "n/a" : format("%.0f ms", value); }

  static std::string answers(const SocketProbe::Result& p) {
    return format("p50 %.0f / p99 %.0f ms, %.1f %% within 100 ms, longest %.0f ms", p.p50Ms,
                  p.p99Ms, p.shareWithin100Ms * 100, p.maxMs) +
           format(" (%.0f answered, %.0f unanswered)", p.answered, p.unanswered);
  }

  static std::string quitting(const Launch::Quitting& quit) {
    if (quit.ms < 0) return "not gone 20 s after SIGTERM";
    return "gone " + ms(quit.ms) + " after SIGTERM" +
           (quit.byDeadline ? ", ended by its last guard of quitting" : "");
  }

  void report() {
    auto missing = [](const Span& span) { return span.frames.count < 0; };
    (void)missing;
    if (wants("idle") && app_.idle) {
      add("idle, closed, nothing happening", describe(*app_.idle), base_.idle ? describe(*base_.idle) : "",
          "≤ 0.05 % CPU, ≤ 1 wakeup/s");
    }
    if (wants("working") && app_.working) {
      add("one agent working, island closed", describe(*app_.working),
          base_.idle ? describe(*base_.idle) : "", "≤ 2 % CPU");
    }
    if (wants("working-open") && app_.workingOpen) {
      add("one agent working, agents tab open", describe(*app_.workingOpen),
          base_.open ? describe(*base_.open) : "", "≤ 6 % CPU");
    }
    if (wants("music") && app_.music) {
      add("music playing, island closed",
          describe(*app_.music) + format("; mpv %.2f %% CPU", app_.player.cpuPercent),
          base_.idle ? describe(*base_.idle) : "", "≤ 3 % CPU");
    }
    if (wants("memory") && app_.residentMb > 0) {
      add("RSS and threads after start", format("%.1f MB, %.0f threads", app_.residentMb, app_.threads),
          format("%.1f MB, %.0f threads", base_.residentMb, base_.threads), "≤ 90 MB");
    }
    if (wants("request") && !app_.requestCold.empty()) {
      add("request → first frame of the open island",
          "cold " + ms(app_.requestCold.front()) + ", warm " + ms(median(app_.requestWarm)) +
              format(" (worst %.0f ms)", app_.requestWarm.empty() ? -1.0 : *std::max_element(app_.requestWarm.begin(), app_.requestWarm.end())),
          "cold " + ms(base_.requestCold.empty() ? -1 : base_.requestCold.front()) + ", warm " +
              ms(median(base_.requestWarm)),
          "cold ≤ 40 ms, warm ≤ 20 ms");
    }
    if (wants("load") && app_.load) {
      add("200 sessions × 5 events/s, agents tab open",
          format("%.1f %% CPU, %.0f fps, frame gap max %.0f ms", app_.load->use.cpuPercent,
                 app_.load->frames.perSecond, app_.load->frames.maxGapMs) +
              format(", round trip p50 %.1f / p99 %.1f ms", app_.loadOpen.p50Ms, app_.loadOpen.p99Ms) +
              format(" at %.0f events/s answered (tab closed: %.2f / %.2f ms at %.0f events/s)",
                     app_.loadOpen.eventsPerSecond, app_.loadClosed.p50Ms, app_.loadClosed.p99Ms,
                     app_.loadClosed.eventsPerSecond) +
              format("; sent %.0f events/s, %.0f unanswered, latest write %.1f ms behind schedule",
                     app_.loadOpen.sentPerSecond, double(app_.loadClosed.failed + app_.loadOpen.failed),
                     std::max(app_.loadClosed.maxLateMs, app_.loadOpen.maxLateMs)) +
              (app_.loadScrolling
                   ? format("; scrolling the rows: %.1f %% CPU, %.0f fps, frame gap max %.0f ms",
                            app_.loadScrolling->use.cpuPercent,
                            app_.loadScrolling->frames.perSecond,
                            app_.loadScrolling->frames.maxGapMs) +
                         format(", round trip p50 %.1f / p99 %.1f ms",
                                app_.loadScrollingTrips.p50Ms, app_.loadScrollingTrips.p99Ms)
                   : std::string()),
          base_.open ? describe(*base_.open) : "", "≥ 55 fps, frame gap ≤ 33 ms, round trip p99 ≤ 5 ms");
    }
    if (wants("many-idle") && app_.manyClosed) {
      add(manyLabel() + ", island closed",
          describe(*app_.manyClosed) +
              format(" (sessions sent: %.0f events answered, %.0f unanswered)",
                     double(app_.manyLoaded.answered), double(app_.manyLoaded.failed)),
          base_.idle ? describe(*base_.idle) : "", "≤ 2 % CPU");
    }
    if (wants("many-idle") && app_.manyOpen) {
      add(manyLabel() + ", agents tab open", describe(*app_.manyOpen),
          base_.open ? describe(*base_.open) : "", "≤ 6 % CPU");
    }
    if (wants("hostile") || wants("hostile-plans")) {
      for (const Attack& attack : attacks_) {
        const auto baseline =
            std::find_if(attacks_.begin(), attacks_.end(), [&](const Attack& other) {
              return !attack.baselineName.empty() && other.name == attack.baselineName;
            });
        add("socket probed every " +
                std::to_string(attack.name == "start" ? kStartProbeMs : kProbeMs) +
                " ms: " + attack.name,
            describeAttack(attack),
            baseline != attacks_.end() ? baseline->name + ": " + describeAttack(*baseline) : "",
            std::string("running, every answer and every ping ≤ 100 ms, RSS < 250 MB") +
                (attack.quitMs >= 0 ? ", quit ≤ 1 s" : ""));
      }
    }
    if (wants("player")) {
      const std::pair<const char*, const std::optional<PlayerRun>&> players[] = {
          {"MPRIS player flooding change signals, socket probed every 20 ms, then SIGTERM",
           app_.playerFlood},
          {"island opened on an MPRIS track with a 10 MB title, socket probed every 20 ms, then "
           "SIGTERM",
           app_.playerTitle}};
      for (const auto& [label, run] : players) {
        if (!run) continue;
        add(label,
            run->detail + answers(run->during) + "; " + quitting(run->quitting),
            "before: " + answers(run->before) + "; quiet application: " + quitting(app_.quit),
            "every answer ≤ 100 ms, gone ≤ 1 s after SIGTERM");
      }
    }
    if (wants("quit") && app_.quit.ms >= 0) {
      add("SIGTERM → process gone, quiet application", quitting(app_.quit), "", "≤ 1 s");
    }
    if (wants("settings") && app_.settings >= 0) {
      add("settings window, first opening (click → drawn)", ms(app_.settings), ms(base_.settings),
          "≤ 100 ms");
    }
    if (wants("exec") && app_.exec >= 0) {
      add("exec → island drawn", ms(app_.exec), ms(base_.exec), "≤ 400 ms");
    }
  }

  struct Figures {
    std::string renderer = "?";
    double exec = -1;
    double settings = -1;
    double residentMb = 0;
    double threads = 0;
    std::optional<Span> idle, working, workingOpen, music, load, open, manyClosed, manyOpen;
    SocketLoad::Result manyLoaded;
    ProcessUse player;
    std::optional<Span> loadScrolling;
    SocketLoad::Result loadClosed, loadOpen, loadScrollingTrips;
    std::vector<double> requestCold, requestWarm;
    Launch::Quitting quit;
    std::optional<PlayerRun> playerFlood, playerTitle;
  };

  const Options& options_;
  const Renderer& renderer_;
  std::vector<Row>& rows_;
  Figures app_, base_;
  int closedWidth_ = 0;
  int closedHeight_ = 0;
  std::pair<int, int> openSize_{0, 0};
  std::vector<Attack> attacks_;
  // The application and display of the attack running now, for peers that need them.
  struct Attacked {
    pid_t pid = -1;
    std::string display;
  } attacked_;
  std::vector<int> burstBridges_;  // the burst's plans, waiting until the application quits
};

bool parse(int argc, char** argv, Options& options) {
  for (int index = 1; index + 1 < argc; index += 2) {
    const std::string name = argv[index];
    const std::string value = argv[index + 1];
    if (name == "--app") options.app = value;
    else if (name == "--bridge") options.bridge = value;
    else if (name == "--baseline") options.baseline = value;
    else if (name == "--scenario") options.scenario = value;
    else if (name == "--renderer") options.renderer = value;
    else if (name == "--keep") options.keep = value;
    else if (name == "--seconds") options.seconds = std::max(1.0, std::atof(value.c_str()));
    else return false;
  }
  if (argc % 2 == 0) return false;
  if (!options.scenario.empty() &&
      std::find(kScenarios.begin(), kScenarios.end(), options.scenario) == kScenarios.end()) {
    return false;
  }
  return !options.app.empty() && !options.bridge.empty() && !options.baseline.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::string names;
    for (const auto& name : kScenarios) names += " " + name;
    std::fprintf(stderr,
                 "usage: %s --app APP --bridge BRIDGE --baseline BASELINE [--scenario NAME]\n"
                 "          [--renderer opengl|software] [--seconds N] [--keep FOLDER]\n"
                 "scenarios:%s\n",
                 argv[0], names.c_str());
    return 2;
  }
  // The hostile scenario holds a thousand connections of its own.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  char pattern[] = "/tmp/tamberlyn-outside-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  folderRoot = pattern;
  std::snprintf(folderForSignal, sizeof folderForSignal, "%s", pattern);
  std::atexit(cleanUp);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) signal(signalNumber, onSignal);
  signal(SIGPIPE, SIG_IGN);

  const std::string before = machine();
  std::vector<Row> rows;
  for (const Renderer& renderer : renderers()) {
    if (!options.renderer.empty() && options.renderer != renderer.name) continue;
    Run(options, renderer, rows).all();
  }
  std::printf("Machine: %s (at the start; at the end: %s)\n\n", before.c_str(),
              machine().substr(machine().find("load")).c_str());
  std::printf("| scenario | renderer | Tamberlyn | baseline | goal |\n|---|---|---|---|---|\n");
  for (const Row& row : rows) {
    std::printf("| %s | %s | %s | %s | %s |\n", row.scenario.c_str(), row.renderer.c_str(),
                row.figure.c_str(), row.baseline.c_str(), row.goal.c_str());
  }
  return 0;
}
