#include "Platform/EdsLibecalSession.h"

#include <libecal/libecal.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <atomic>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "Platform/EdsCallWatch.h"
#include "Runtime/MainThread.h"
#include "Runtime/WorkerThreads.h"

Q_LOGGING_CATEGORY(lcEds, "tamberlyn.eds")

namespace {

// Text from the store is whatever someone put in an event: only the start of an overlong
// one is decoded, cut at a character boundary (the views show a line or two of it).
constexpr size_t kMaxTextBytes = 8 * 1024;
// The views list a dozen occurrences; a rule repeating every minute must not make thousands,
// each with its own copy of the event's text.
constexpr int kMaxInstancesPerEvent = 200;
constexpr int kMaxInstancesPerCalendar = 2000;

// A service that owns its name but does not answer a ping this soon is taken as hung
// (stopped, or stuck): a healthy one answers at once, even on a loaded machine.
constexpr int kPingLimitMs = 3000;
// The longest wait for one answer of the store, instead of the bus's 25 s default. Opening a
// calendar may start its backend first, so it gets longer.
constexpr std::chrono::milliseconds kCallLimit{8000};
constexpr std::chrono::milliseconds kOpenLimit{15000};

const QString kNotAnswering = QStringLiteral("the calendar service is not answering");

QString text(const gchar* value) {
  if (!value) return {};
  size_t length = strnlen(value, kMaxTextBytes + 1);
  if (length > kMaxTextBytes) {
    length = kMaxTextBytes;
    while (length > 0 && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80) --length;
  }
  return QString::fromUtf8(value, qsizetype(length));
}

std::optional<QString> optionalText(const gchar* value) {
  if (!value) return std::nullopt;
  return text(value);
}

// An ICalTime as a moment: dates at local midnight, floating times as local times.
QDateTime toDateTime(const ICalTime* time, ICalTimezone* zoneOfTzid = nullptr) {
  if (!time || i_cal_time_is_null_time(time)) return {};
  const QDate date(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
  if (i_cal_time_is_date(time)) return QDateTime(date, QTime(0, 0));
  const QTime clock(i_cal_time_get_hour(time), i_cal_time_get_minute(time),
                    i_cal_time_get_second(time));
  if (i_cal_time_is_utc(time)) return QDateTime(date, clock, Qt::UTC).toLocalTime();
  ICalTimezone* zone = i_cal_time_get_timezone(time);
  if (!zone) zone = zoneOfTzid;
  if (zone) {
    const time_t seconds = i_cal_time_as_timet_with_zone(time, zone);
    return QDateTime::fromSecsSinceEpoch(qint64(seconds));
  }
  return QDateTime(date, clock);
}

QColor colorOf(ESource* source, const char* extension) {
  if (!e_source_has_extension(source, extension)) return {};
  auto* selectable = E_SOURCE_SELECTABLE(e_source_get_extension(source, extension));
  const gchar* color = e_source_selectable_get_color(selectable);
  return color ? QColor(QString::fromUtf8(color)) : QColor();
}

QString errorText(GError* error) {
  const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown");
  if (error) g_error_free(error);
  return message;
}

ICalTime* nowUtc() { return i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone()); }

class LibecalSession final : public EdsSession,
                             public std::enable_shared_from_this<LibecalSession> {
 public:
  LibecalSession() {
    // Changes reach the main thread through a guard object that dies with the session.
    guard_ = new QObject;
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    ending_ = g_cancellable_new();
    // Quitting ends the thread before main() returns; once it has begun, none starts.
    quitKey_ = WorkerThreads::add([this] { endThread(); });
    if (!quitKey_) return;
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      busy_ = true;  // a request still queued is not started any more
      dropClients();
      releaseBus();
      g_main_context_pop_thread_default(context_);
    });
  }

  ~LibecalSession() override {
    endThread();
    g_object_unref(ending_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    delete guard_;
  }

  // Ends the thread after the request it is running. Main thread.
  void endThread() {
    WorkerThreads::forget(std::exchange(quitKey_, 0));
    if (!thread_.joinable()) return;
    // A request waiting on the store (one that is starting, or hung) returns at once.
    g_cancellable_cancel(ending_);
    g_main_loop_quit(loop_);
    // A quit that comes before the loop runs is lost; one queued on the context is not.
    GSource* quit = g_idle_source_new();
    g_source_set_priority(quit, G_PRIORITY_HIGH);
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    thread_.join();
  }

  void fetchEvents(const QDateTime& from, const QDateTime& to,
                   std::function<void(std::optional<QList<Event>>)> done) override {
    const time_t start = time_t(from.toSecsSinceEpoch());
    const time_t end = time_t(to.toSecsSinceEpoch());
    run([this, start, end, done = std::move(done)] {
      std::optional<QList<Event>> events;
      if (ensureClients(E_CAL_CLIENT_SOURCE_TYPE_EVENTS)) {
        events = QList<Event>();
        bool expired = false, known = false;
        // Once one calendar's backend does not answer in time the store is taken as hung:
        // the others are not asked, so that the answer comes within one call's limit. A
        // calendar not read now answers with what it gave last time; with nothing read and
        // nothing known, the store did not answer.
        for (auto& [uid, client] : eventClients_) {
          QList<Event> read;
          const Read result =
              expired ? Read::expired : collectEvents(uid, client, start, end, read);
          expired = expired || result == Read::expired;
          if (result == Read::done) lastEvents_[uid] = read;
          if (const auto last = lastEvents_.find(uid); last != lastEvents_.end()) {
            *events << last->second;
            known = true;
          }
        }
        std::erase_if(lastEvents_,
                      [this](const auto& entry) { return !eventClients_.count(entry.first); });
        if (expired && !known) events.reset();
      }
      answer([done, events] { done(events); });
    });
  }

  void fetchTasks(const QString& listId, std::function<void(std::optional<Tasks>)> done) override {
    run([this, listId = listId.toStdString(), done = std::move(done)] {
      std::optional<Tasks> tasks;
      if (ensureClients(E_CAL_CLIENT_SOURCE_TYPE_TASKS)) {
        tasks = Tasks();
        const bool known = taskClients_.count(listId) > 0;
        bool expired = false, read = false;
        for (auto& [uid, client] : taskClients_) {
          ESource* source = e_client_get_source(E_CLIENT(client));
          tasks->lists << TaskList{QString::fromStdString(uid),
                                   text(e_source_get_display_name(source)),
                                   colorOf(source, E_SOURCE_EXTENSION_TASK_LIST)};
          if (expired || (known && uid != listId)) continue;
          const Read result = collectTasks(uid, client, tasks->tasks);
          expired = result == Read::expired;  // as for events: the others are not asked
          read = read || result == Read::done;
        }
        if (expired && !read) tasks.reset();
      }
      answer([done, tasks] { done(tasks); });
    });
  }

  void addTask(const QString& listId, const QString& title,
               std::function<void(std::optional<Task>, QString)> done) override {
    run([this, listId = listId.toStdString(), title = title.toUtf8(), done = std::move(done)] {
      std::optional<Task> task;
      QString failure;
      ECalClient* client = taskClient(listId, &failure);
      if (client) {
        ICalComponent* todo = i_cal_component_new(I_CAL_VTODO_COMPONENT);
        gchar* uid = e_util_generate_uid();
        i_cal_component_set_uid(todo, uid);
        g_free(uid);
        i_cal_component_set_summary(todo, title.constData());
        ICalTime* now = nowUtc();
        i_cal_component_set_dtstamp(todo, now);
        i_cal_component_take_property(todo, i_cal_property_new_created(now));
        gchar* createdUid = nullptr;
        GError* error = nullptr;
        const EdsCallWatch::Deadline deadline(watch_, kCallLimit, ending_);
        if (e_cal_client_create_object_sync(client, todo, E_CAL_OPERATION_FLAG_NONE, &createdUid,
                                            deadline.cancellable(), &error)) {
          ESource* source = e_client_get_source(E_CLIENT(client));
          task = Task{text(e_source_get_uid(source)),
                      text(createdUid ? createdUid : i_cal_component_get_uid(todo)),
                      QString::fromUtf8(title),
                      std::nullopt,
                      true,
                      toDateTime(now)};
        } else {
          failure = errorText(error);
          if (deadline.expired()) failure = kNotAnswering;
        }
        g_free(createdUid);
        g_object_unref(now);
        g_object_unref(todo);
      }
      answer([done, task, failure] { done(task, failure); });
    });
  }

  void completeTask(const QString& listId, const QString& uid,
                    std::function<void(bool)> done) override {
    run([this, listId = listId.toStdString(), uid = uid.toStdString(), done = std::move(done)] {
      bool saved = false;
      const auto found = taskClients_.find(listId);
      ICalComponent* object = nullptr;
      GError* error = nullptr;
      const auto asked = [&](auto call) {
        const EdsCallWatch::Deadline deadline(watch_, kCallLimit, ending_);
        return call(deadline.cancellable());
      };
      if (found != taskClients_.end() && asked([&](GCancellable* cancellable) {
            return e_cal_client_get_object_sync(found->second, uid.c_str(), nullptr, &object,
                                                cancellable, &error);
          })) {
        ECalComponent* task = e_cal_component_new_from_icalcomponent(object);
        if (task) {
          ICalTime* now = nowUtc();
          e_cal_component_set_status(task, I_CAL_STATUS_COMPLETED);
          e_cal_component_set_completed(task, now);
          e_cal_component_set_percent_complete(task, 100);
          g_object_unref(now);
          saved = asked([&](GCancellable* cancellable) {
            return e_cal_client_modify_object_sync(
                found->second, e_cal_component_get_icalcomponent(task), E_CAL_OBJ_MOD_THIS,
                E_CAL_OPERATION_FLAG_NONE, cancellable, &error);
          });
          g_object_unref(task);
        }
      }
      if (error) qCWarning(lcEds).noquote() << "Tamberlyn: completing a task:" << errorText(error);
      answer([done, saved] { done(saved); });
    });
  }

 private:
  // How reading one calendar or task list went.
  enum class Read { done, failed, expired };

  struct Queued {
    LibecalSession* session;
    std::function<void()> task;
  };

  // Runs `task` on the session's thread, always later (also when called from that thread).
  void run(std::function<void()> task) {
    GSource* idle = g_idle_source_new();
    g_source_set_priority(idle, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        idle,
        [](gpointer data) -> gboolean {
          auto* queued = static_cast<Queued*>(data);
          queued->session->dispatch(std::move(queued->task));
          return G_SOURCE_REMOVE;
        },
        new Queued{this, std::move(task)}, [](gpointer data) { delete static_cast<Queued*>(data); });
    g_source_attach(idle, context_);
    g_source_unref(idle);
  }

  // libecal runs the session's context from inside some of its calls (disposing of the
  // registry does): a task dispatched there would find the session half torn down. Tasks run
  // one after another instead; one that comes up meanwhile waits for the running one to end.
  void dispatch(std::function<void()> task) {
    if (busy_) {
      deferred_.push_back(std::move(task));
      return;
    }
    busy_ = true;
    task();
    while (!deferred_.empty()) {
      std::function<void()> next = std::move(deferred_.front());
      deferred_.pop_front();
      next();
    }
    busy_ = false;
  }

  void answer(std::function<void()> reply) { postToMain(guard_, std::move(reply)); }

  void changed(bool tasks) {
    answer([this, tasks] {
      const auto& callback = tasks ? onTasksChanged : onEventsChanged;
      if (callback) callback();
    });
  }

  // This process's connection to the session bus, taken before libecal asks for one: GLib
  // hands every caller the same connection while anyone holds it, libecal included. GLib ends
  // the process when that connection closes, unless told not to; the bus going away is one
  // more peer gone, and the store is reached again on a later request once a bus answers.
  // Session's thread.
  bool ensureBus() {
    if (bus_ && !g_dbus_connection_is_closed(bus_)) return true;
    releaseBus();
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
      qCInfo(lcEds).noquote() << "Tamberlyn: the calendar store does not answer:"
                              << errorText(error);
      return false;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // The connection to a bus that went away, still held by objects on their way out.
    if (g_dbus_connection_is_closed(bus)) {
      g_object_unref(bus);
      qCInfo(lcEds) << "Tamberlyn: the calendar store does not answer: the session bus is gone";
      return false;
    }
    bus_ = bus;
    busClosed_ = g_signal_connect(
        bus_, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
          // Said on the thread that made the connection, which need not be this one.
          auto* session = static_cast<LibecalSession*>(self);
          session->run([session] { session->busGone(); });
        }),
        this);
    watchServices();
    return true;
  }

  void busGone() {
    if (!bus_ || !g_dbus_connection_is_closed(bus_)) return;
    qCInfo(lcEds) << "Tamberlyn: the session bus went away, and the calendar store with it";
    dropClients();
    releaseBus();
    changed(false);
    changed(true);
  }

  void releaseBus() {
    for (guint& id : serviceWatches_) {
      if (id) g_bus_unwatch_name(std::exchange(id, 0));
    }
    if (!bus_) return;
    g_signal_handler_disconnect(bus_, std::exchange(busClosed_, 0));
    g_object_unref(std::exchange(bus_, nullptr));
  }

  enum class Presence { absent, answering, silent };

  // Whether a service of the store owns its name on the session bus and, if so, answers a
  // ping in time. Nothing is started by the ping. Session's thread, after ensureBus().
  Presence presenceOf(const char* name) const {
    if (!ownsName(name)) return Presence::absent;
    if (!bus_) return Presence::silent;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, name, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kPingLimitMs, nullptr, &error);
    if (reply) g_variant_unref(reply);
    // Any answer, an error too, comes from a service that runs.
    const bool timedOut = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    if (error) g_error_free(error);
    return timedOut ? Presence::silent : Presence::answering;
  }

  bool registryIsRunning() const { return ownsName(kServices[0]); }

  // Whether `name` has an owner on the session bus.
  bool ownsName(const char* name) const {
    if (!bus_) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    return owned;
  }

  // The source registry, made on first success. Session's thread.
  bool ensureRegistry() {
    if (registry_) return true;
    if (!ensureBus()) return false;
    if (presenceOf(kServices[0]) == Presence::silent) {
      qCInfo(lcEds) << "Tamberlyn: the calendar store's registry is not answering";
      return false;
    }
    GError* error = nullptr;
    {
      const EdsCallWatch::Deadline deadline(watch_, kOpenLimit, ending_);
      registry_ = e_source_registry_new_sync(deadline.cancellable(), &error);
    }
    if (!registry_) {
      qCInfo(lcEds).noquote() << "Tamberlyn: the calendar store does not answer:"
                              << errorText(error);
      return false;
    }
    // Where the bus has no store to start, the registry is still made, empty: that is no
    // store, not a store without calendars.
    if (!registryIsRunning()) {
      qCInfo(lcEds) << "Tamberlyn: the calendar store is not running";
      g_object_unref(std::exchange(registry_, nullptr));
      return false;
    }
    for (const char* name :
         {"source-added", "source-removed", "source-enabled", "source-disabled"}) {
      g_signal_connect(registry_, name, G_CALLBACK(+[](ESourceRegistry*, ESource*, gpointer self) {
                         static_cast<LibecalSession*>(self)->changed(false);
                         static_cast<LibecalSession*>(self)->changed(true);
                       }),
                       this);
    }
    return true;
  }

  // Connects a client to every enabled source of the kind and forgets those of sources gone.
  // False when the store does not answer: no registry, or sources listed and not one of them
  // opened (the registry runs but the calendar factory is gone: crashed, or a bus that cannot
  // start it). That is no store, not a store without calendars.
  bool ensureClients(ECalClientSourceType type) {
    if (!ensureRegistry()) return false;
    const bool tasks = type == E_CAL_CLIENT_SOURCE_TYPE_TASKS;
    const char* extension = tasks ? E_SOURCE_EXTENSION_TASK_LIST : E_SOURCE_EXTENSION_CALENDAR;
    auto& clients = tasks ? taskClients_ : eventClients_;
    GList* sources = e_source_registry_list_enabled(registry_, extension);
    const bool listed = sources != nullptr;
    std::map<std::string, ECalClient*> kept;
    std::optional<bool> factoryAnswers;  // asked before the first new calendar is opened
    for (GList* at = sources; at; at = at->next) {
      auto* source = E_SOURCE(at->data);
      const std::string uid = e_source_get_uid(source);
      if (auto found = clients.find(uid); found != clients.end()) {
        kept[uid] = found->second;
        clients.erase(found);
        continue;
      }
      // A hung factory would hold every open for the whole limit: it is pinged first, and
      // once one open runs out of time the others are left for the next request.
      if (!factoryAnswers) {
        factoryAnswers = presenceOf(kServices[1]) != Presence::silent;
        if (!*factoryAnswers) qCInfo(lcEds) << "Tamberlyn: the calendar factory is not answering";
      }
      if (!*factoryAnswers) continue;
      GError* error = nullptr;
      EClient* client = nullptr;
      {
        // A short wait for the backend to report itself connected: local backends never do,
        // so each source costs the whole wait, one after another. A remote calendar not
        // connected by then answers from its cache and reports what arrives later through its
        // view.
        const EdsCallWatch::Deadline deadline(watch_, kOpenLimit, ending_);
        client = e_cal_client_connect_sync(source, type, 1, deadline.cancellable(), &error);
        if (!client && deadline.expired()) factoryAnswers = false;
      }
      if (!client) {
        qCInfo(lcEds).noquote() << "Tamberlyn: cannot open" << uid.c_str() << errorText(error);
        continue;
      }
      auto* calClient = E_CAL_CLIENT(client);
      e_cal_client_set_default_timezone(calClient, localZone());
      g_signal_connect(client, "backend-died", G_CALLBACK(+[](EClient* died, gpointer self) {
                         static_cast<LibecalSession*>(self)->backendDied(E_CAL_CLIENT(died));
                       }),
                       this);
      watch(calClient, tasks);
      kept[uid] = calClient;
    }
    g_list_free_full(sources, g_object_unref);
    for (auto& [uid, client] : clients) forget(client);
    clients = std::move(kept);
    return !listed || !clients.empty();
  }

  void watch(ECalClient* client, bool tasks) {
    ECalClientView* view = nullptr;
    GError* error = nullptr;
    bool made = false;
    {
      const EdsCallWatch::Deadline deadline(watch_, kCallLimit, ending_);
      made = e_cal_client_get_view_sync(client, "#t", &view, deadline.cancellable(), &error);
    }
    if (!made) {
      errorText(error);
      return;
    }
    auto* flag = tasks ? &kTasks : &kEvents;
    for (const char* name : {"objects-added", "objects-modified", "objects-removed"}) {
      g_signal_connect_data(
          view, name, G_CALLBACK(+[](ECalClientView* v, gpointer, gpointer) {
            auto* self =
                static_cast<LibecalSession*>(g_object_get_data(G_OBJECT(v), "tamberlyn-session"));
            const bool* isTasks =
                static_cast<const bool*>(g_object_get_data(G_OBJECT(v), "tamberlyn-tasks"));
            // The first batch only lists what is there; nothing changed.
            if (self && g_object_get_data(G_OBJECT(v), "tamberlyn-started"))
              self->changed(*isTasks);
          }),
          nullptr, nullptr, GConnectFlags(0));
    }
    g_signal_connect(view, "complete", G_CALLBACK(+[](ECalClientView* v, const GError*, gpointer) {
                       g_object_set_data(G_OBJECT(v), "tamberlyn-started", GINT_TO_POINTER(1));
                     }),
                     nullptr);
    g_object_set_data(G_OBJECT(view), "tamberlyn-session", this);
    g_object_set_data(G_OBJECT(view), "tamberlyn-tasks", const_cast<bool*>(flag));
    e_cal_client_view_start(view, &error);
    if (error) errorText(error);
    views_[client] = view;
  }

  void forget(ECalClient* client) {
    if (auto view = views_.find(client); view != views_.end()) {
      e_cal_client_view_stop(view->second, nullptr);
      g_object_unref(view->second);
      views_.erase(view);
    }
    g_object_unref(client);
  }

  // Forgets every client, and the registry too unless `keepRegistry`; the next request
  // connects again.
  void dropClients(bool keepRegistry = false) {
    auto events = std::exchange(eventClients_, {});
    auto tasks = std::exchange(taskClients_, {});
    for (auto& [uid, client] : events) forget(client);
    for (auto& [uid, client] : tasks) forget(client);
    if (!keepRegistry && registry_) g_object_unref(std::exchange(registry_, nullptr));
  }

  // The store's services are followed on the bus: when one ends (an update, a crash) the
  // clients of the old one are dropped, and whenever one (re)appears the views reload, so
  // that a store that starts late or comes back is shown without waiting for the next poll.
  void watchServices() {
    const auto appeared = +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
      static_cast<LibecalSession*>(self)->serviceChanged(false);
    };
    const auto vanished = +[](GDBusConnection*, const gchar* name, gpointer self) {
      static_cast<LibecalSession*>(self)->serviceChanged(true, name);
    };
    for (size_t i = 0; i < std::size(kServices); ++i) {
      serviceWatches_[i] = g_bus_watch_name_on_connection(bus_, kServices[i],
                                                          G_BUS_NAME_WATCHER_FLAGS_NONE, appeared,
                                                          vanished, this, nullptr);
    }
  }

  void serviceChanged(bool gone, const gchar* name = nullptr) {
    run([this, gone, registryGone = name && std::strcmp(name, kServices[0]) == 0] {
      // Without any store the watch reports each name gone once at the start: no change.
      const bool connected = registry_ || !eventClients_.empty() || !taskClients_.empty();
      if (gone && !connected) return;
      if (gone) dropClients(/*keepRegistry=*/!registryGone);
      changed(false);
      changed(true);
    });
  }

  // A client whose backend ended (its process crashed) answers nothing any more.
  void backendDied(ECalClient* client) {
    run([this, client] {
      for (auto* clients : {&eventClients_, &taskClients_}) {
        for (auto at = clients->begin(); at != clients->end(); ++at) {
          if (at->second != client) continue;
          const bool tasks = clients == &taskClients_;
          clients->erase(at);
          forget(client);
          changed(tasks);
          return;
        }
      }
    });
  }

  // The client of the list, or of the default task list when it names none.
  ECalClient* taskClient(const std::string& listId, QString* failure) {
    if (!ensureClients(E_CAL_CLIENT_SOURCE_TYPE_TASKS)) {
      *failure = kNotAnswering;
      return nullptr;
    }
    if (auto found = taskClients_.find(listId); found != taskClients_.end()) return found->second;
    ESource* fallback = e_source_registry_ref_default_task_list(registry_);
    ECalClient* client = nullptr;
    if (fallback) {
      if (auto found = taskClients_.find(e_source_get_uid(fallback)); found != taskClients_.end())
        client = found->second;
      g_object_unref(fallback);
    }
    if (!client && !taskClients_.empty()) client = taskClients_.begin()->second;
    if (!client) *failure = QStringLiteral("there is no task list");
    return client;
  }

  static ICalTimezone* localZone() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(id.constData());
    return zone ? zone : i_cal_timezone_get_utc_timezone();
  }

  // An event's fields, read once; each occurrence copies them (the text is shared, not
  // copied) and sets its own times.
  static Event eventFields(const std::string& calendarId, const QColor& color,
                           ICalComponent* component) {
    Event event;
    event.calendarId = QString::fromStdString(calendarId);
    event.uid = text(i_cal_component_get_uid(component));
    event.title = text(i_cal_component_get_summary(component));
    event.calendarColor = color;
    event.location = optionalText(i_cal_component_get_location(component));
    event.notes = optionalText(i_cal_component_get_description(component));
    if (ICalProperty* url = i_cal_component_get_first_property(component, I_CAL_URL_PROPERTY)) {
      event.url = optionalText(i_cal_property_get_url(url));
      g_object_unref(url);
    }
    event.isRecurring =
        i_cal_component_count_properties(component, I_CAL_RRULE_PROPERTY) > 0 ||
        i_cal_component_count_properties(component, I_CAL_RECURRENCEID_PROPERTY) > 0;
    event.isCancelled = i_cal_component_get_status(component) == I_CAL_STATUS_CANCELLED;
    return event;
  }

  // The moment a component's RECURRENCE-ID names, in its own zone; invalid without one.
  static QDateTime recurrenceIdOf(ICalComponent* component, ECalClient* client) {
    ICalProperty* property =
        i_cal_component_get_first_property(component, I_CAL_RECURRENCEID_PROPERTY);
    if (!property) return {};
    ICalTime* time = i_cal_property_get_recurrenceid(property);
    ICalTimezone* zone = nullptr;
    if (ICalParameter* tzid = i_cal_property_get_first_parameter(property, I_CAL_TZID_PARAMETER)) {
      zone = e_cal_client_tzlookup_cb(i_cal_parameter_get_tzid(tzid), client, nullptr, nullptr);
      g_object_unref(tzid);
    }
    const QDateTime when = toDateTime(time, zone);
    if (time) g_object_unref(time);
    g_object_unref(property);
    return when;
  }

  struct Expansion {
    const Event* fields;
    const QSet<QDateTime>* replaced;  // occurrences a detached instance stands for
    QList<Event>* events;
    int kept = 0;
    int* calendarTotal;
  };

  // The occurrences of every event of the calendar between `start` and `end`. Each event is
  // expanded here, over that window only, stopping at the caps; the store's own expansion
  // copies the whole event for every occurrence before anyone can stop it.
  Read collectEvents(const std::string& uid, ECalClient* client, time_t start, time_t end,
                     QList<Event>& events) {
    gchar* from = isodate_from_time_t(start);
    gchar* to = isodate_from_time_t(end);
    gchar* query = g_strdup_printf(
        "(occur-in-time-range? (make-time \"%s\") (make-time \"%s\"))", from, to);
    g_free(from);
    g_free(to);
    GSList* components = nullptr;
    GError* error = nullptr;
    bool listed = false, expired = false;
    {
      const EdsCallWatch::Deadline deadline(watch_, kCallLimit, ending_);
      listed = e_cal_client_get_object_list_sync(client, query, &components,
                                                 deadline.cancellable(), &error);
      expired = deadline.expired();
    }
    g_free(query);
    if (!listed) {
      qCInfo(lcEds).noquote() << "Tamberlyn: reading events:" << errorText(error);
      return expired ? Read::expired : Read::failed;
    }

    // Detached occurrences (a RECURRENCE-ID) replace the series' own at that moment.
    std::map<QString, QSet<QDateTime>> replaced;
    for (GSList* at = components; at; at = at->next) {
      auto* component = static_cast<ICalComponent*>(at->data);
      const QDateTime when = recurrenceIdOf(component, client);
      if (when.isValid()) replaced[text(i_cal_component_get_uid(component))].insert(when);
    }

    ESource* source = e_client_get_source(E_CLIENT(client));
    const QColor color = colorOf(source, E_SOURCE_EXTENSION_CALENDAR);
    ICalTime* windowStart =
        i_cal_time_new_from_timet_with_zone(start, FALSE, i_cal_timezone_get_utc_timezone());
    ICalTime* windowEnd =
        i_cal_time_new_from_timet_with_zone(end, FALSE, i_cal_timezone_get_utc_timezone());
    int total = 0;
    const QSet<QDateTime> none;
    for (GSList* at = components; at && total < kMaxInstancesPerCalendar; at = at->next) {
      auto* component = static_cast<ICalComponent*>(at->data);
      if (i_cal_component_isa(component) != I_CAL_VEVENT_COMPONENT) continue;
      const Event fields = eventFields(uid, color, component);
      const bool detached = recurrenceIdOf(component, client).isValid();
      const auto found = replaced.find(fields.uid);
      Expansion expansion{&fields,
                          detached || found == replaced.end() ? &none : &found->second,
                          &events, 0, &total};
      e_cal_recur_generate_instances_sync(
          component, windowStart, windowEnd,
          [](ICalComponent*, ICalTime* instanceStart, ICalTime* instanceEnd, gpointer data,
             GCancellable*, GError**) -> gboolean {
            auto* into = static_cast<Expansion*>(data);
            Event event = *into->fields;
            event.isAllDay = i_cal_time_is_date(instanceStart);
            event.start = toDateTime(instanceStart);
            event.end = toDateTime(instanceEnd);
            if (!event.end.isValid()) event.end = event.start;
            if (!event.start.isValid() || into->replaced->contains(event.start)) return TRUE;
            into->events->append(std::move(event));
            ++*into->calendarTotal;
            return ++into->kept < kMaxInstancesPerEvent &&
                   *into->calendarTotal < kMaxInstancesPerCalendar;
          },
          &expansion, e_cal_client_tzlookup_cb, client, e_cal_client_get_default_timezone(client),
          nullptr, nullptr);
    }
    g_object_unref(windowStart);
    g_object_unref(windowEnd);
    g_slist_free_full(components, g_object_unref);
    return Read::done;
  }

  Read collectTasks(const std::string& uid, ECalClient* client, QList<Task>& tasks) {
    GSList* objects = nullptr;
    GError* error = nullptr;
    bool listed = false, expired = false;
    {
      const EdsCallWatch::Deadline deadline(watch_, kCallLimit, ending_);
      listed = e_cal_client_get_object_list_as_comps_sync(client, "#t", &objects,
                                                          deadline.cancellable(), &error);
      expired = deadline.expired();
    }
    if (!listed) {
      qCInfo(lcEds).noquote() << "Tamberlyn: reading tasks:" << errorText(error);
      return expired ? Read::expired : Read::failed;
    }
    for (GSList* at = objects; at; at = at->next) {
      auto* component = E_CAL_COMPONENT(at->data);
      if (e_cal_component_get_vtype(component) != E_CAL_COMPONENT_TODO) continue;
      ICalTime* completed = e_cal_component_get_completed(component);
      const bool done =
          completed || e_cal_component_get_status(component) == I_CAL_STATUS_COMPLETED;
      if (completed) g_object_unref(completed);
      if (done) continue;
      Task task;
      task.listId = QString::fromStdString(uid);
      task.uid = text(e_cal_component_get_uid(component));
      if (ECalComponentText* summary = e_cal_component_get_summary(component)) {
        task.title = text(e_cal_component_text_get_value(summary));
        e_cal_component_text_free(summary);
      }
      if (ECalComponentDateTime* due = e_cal_component_get_due(component)) {
        ICalTime* value = e_cal_component_datetime_get_value(due);
        const gchar* tzid = e_cal_component_datetime_get_tzid(due);
        ICalTimezone* zone = tzid ? i_cal_timezone_get_builtin_timezone_from_tzid(tzid) : nullptr;
        if (tzid && !zone) zone = i_cal_timezone_get_builtin_timezone(tzid);
        const QDateTime when = toDateTime(value, zone);
        if (when.isValid()) {
          task.due = when;
          task.dueHasTime = !i_cal_time_is_date(value);
        }
        e_cal_component_datetime_free(due);
      }
      if (ICalTime* created = e_cal_component_get_created(component)) {
        const QDateTime when = toDateTime(created);
        if (when.isValid()) task.created = when;
        g_object_unref(created);
      }
      tasks << task;
    }
    g_slist_free_full(objects, g_object_unref);
    return Read::done;
  }

  static constexpr bool kTasks = true;
  static constexpr bool kEvents = false;

  // Set once in the constructor.
  EdsCallWatch watch_;  // bounds the thread's calls; used on that thread only
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  QObject* guard_ = nullptr;  // main thread
  std::thread thread_;
  uint64_t quitKey_ = 0;  // main thread
  GCancellable* ending_ = nullptr;  // cancelled when the thread is to end

  // The registry first: its end takes the clients with it.
  static constexpr const char* kServices[] = {"org.gnome.evolution.dataserver.Sources5",
                                              "org.gnome.evolution.dataserver.Calendar8"};

  // The session's thread only.
  bool busy_ = false;
  std::deque<std::function<void()>> deferred_;
  GDBusConnection* bus_ = nullptr;
  gulong busClosed_ = 0;
  guint serviceWatches_[std::size(kServices)] = {};
  ESourceRegistry* registry_ = nullptr;
  std::map<std::string, ECalClient*> eventClients_;
  // What each calendar gave at its last read, answered for it while it does not answer.
  std::map<std::string, QList<Event>> lastEvents_;
  std::map<std::string, ECalClient*> taskClients_;
  std::map<ECalClient*, ECalClientView*> views_;
};

}  // namespace

std::shared_ptr<EdsSession> makeLibecalSession() { return std::make_shared<LibecalSession>(); }

std::shared_ptr<EdsSession> EdsSession::shared() {
  static const std::shared_ptr<EdsSession> instance = makeLibecalSession();
  return instance;
}
