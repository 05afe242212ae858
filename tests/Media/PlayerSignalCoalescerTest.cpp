// The players' change signals on a private bus, sent by other connections as fast as they
// can: the coalescer hands them to the main thread merged, never loses the last one, and
// keeps its memory bounded however many players signal.
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSet>
#include <vector>

#include "Harness/EventLoopWait.h"
#include "Harness/PrivateBus.h"
#include "Harness/QStringPrinters.h"
#include "Media/PlayerSignalCoalescer.h"

namespace {

struct HandOver {
  QStringList senders;
  bool overflowed = false;
};

class PlayerSignalCoalescerTest : public ::testing::Test {
 protected:
  void SetUp() override { PRIVATE_BUS_OR_SKIP(bus); }

  std::unique_ptr<PlayerSignalCoalescer> coalescer(int intervalMs) {
    auto made = std::make_unique<PlayerSignalCoalescer>(
        bus.connection("app"), intervalMs, &context,
        [this](const QStringList& senders, bool overflowed) {
          handOvers.push_back({senders, overflowed});
        });
    EXPECT_TRUE(made->isListening());
    return made;
  }

  static void signal(const QDBusConnection& from) {
    auto message = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("PropertiesChanged"));
    message << QStringLiteral("org.mpris.MediaPlayer2.Player") << QVariantMap{} << QStringList{};
    from.send(message);
  }

  // Runs the event loop until nothing has been handed over for `quietMs`.
  void settle(int quietMs = 600) {
    size_t seen = handOvers.size();
    QElapsedTimer quiet;
    quiet.start();
    waitUntil(
        [&] {
          if (handOvers.size() != seen) {
            seen = handOvers.size();
            quiet.restart();
          }
          return quiet.elapsed() > quietMs;
        },
        60000);
  }

  PrivateBus bus;
  QObject context;
  std::vector<HandOver> handOvers;
};

// A flood from one player, then a single change from another: a handful of hand-overs for
// thousands of signals, each naming only who signalled, and the single last change is in the
// last one.
TEST_F(PlayerSignalCoalescerTest, AFloodIsMergedAndTheLastChangeArrives) {
  auto merged = coalescer(100);
  const QDBusConnection flooder = bus.connection("flooder");
  const QDBusConnection last = bus.connection("last");
  constexpr int kSignals = 5000;
  QElapsedTimer sending;
  sending.start();
  for (int i = 0; i < kSignals; ++i) signal(flooder);
  // Connections are not ordered with each other: once the bus has answered the flooder, it
  // has passed on all of its signals, and the last one is the other player's.
  flooder.call(QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
  signal(last);
  settle();
  const qint64 elapsedMs = sending.elapsed();

  ASSERT_FALSE(handOvers.empty());
  // One at the first signal, then at most one per interval.
  EXPECT_LE(qint64(handOvers.size()), elapsedMs / 100 + 2) << "in " << elapsedMs << " ms";
  EXPECT_LT(handOvers.size(), size_t(kSignals / 10));
  const QSet<QString> players = {flooder.baseService(), last.baseService()};
  for (const HandOver& handOver : handOvers) {
    EXPECT_FALSE(handOver.overflowed);
    EXPECT_FALSE(handOver.senders.isEmpty());
    for (const QString& sender : handOver.senders) EXPECT_TRUE(players.contains(sender));
  }
  EXPECT_EQ(handOvers.back().senders.constLast(), last.baseService());
}

// More players than are kept apart in one interval: none is lost (each is named or covered
// by "others"), and no hand-over carries more than the bound.
TEST_F(PlayerSignalCoalescerTest, ManyPlayersAtOnceAreBoundedAndNoneIsLost) {
  auto merged = coalescer(2000);
  std::vector<QDBusConnection> players;
  for (int i = 0; i < PlayerSignalCoalescer::kMaxSenders + 10; ++i) {
    players.push_back(bus.connection(QStringLiteral("player%1").arg(i)));
  }
  for (const QDBusConnection& player : players) signal(player);
  settle(2500);

  QSet<QString> named;
  bool overflowed = false;
  for (const HandOver& handOver : handOvers) {
    EXPECT_LE(handOver.senders.size(), PlayerSignalCoalescer::kMaxSenders);
    named.unite(QSet<QString>(handOver.senders.cbegin(), handOver.senders.cend()));
    overflowed = overflowed || handOver.overflowed;
  }
  if (named.size() < qsizetype(players.size())) {
    EXPECT_TRUE(overflowed) << named.size() << " of " << players.size() << " named";
  }
}

// Once the coalescer is gone nothing more is handed over, even what was already on its way.
TEST_F(PlayerSignalCoalescerTest, NothingIsHandedOverAfterItIsDestroyed) {
  auto merged = coalescer(20);
  const QDBusConnection flooder = bus.connection("flooder");
  for (int i = 0; i < 2000; ++i) signal(flooder);
  ASSERT_TRUE(waitUntil([&] { return !handOvers.empty(); }, 30000));
  merged.reset();
  const size_t before = handOvers.size();
  for (int i = 0; i < 100; ++i) signal(flooder);
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(handOvers.size(), before);
}

}  // namespace
