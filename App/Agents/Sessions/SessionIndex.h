#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <map>
#include <set>
#include <vector>

#include "Shared/ZizoduProtocol.h"

class AgentSession;

// The store's sessions kept in the orders its readers ask for, updated one session at a time,
// so that an event for one session costs the same with ten sessions as with ten thousand:
// look-up by id, the display order (those that need the user first, then working ones, then
// the most recently updated, ties in creation order), the working sessions of each agent kind
// and the number of pending decisions.
//
// Borrows its sessions: the owner adds a session once, calls update() after any change of
// needsUser, status, updatedAt or pending decisions, and removes it before deleting it.
// Main thread only, like the sessions.
class SessionIndex {
 public:
  // A session's place in the display order, as it was when the index last saw it.
  struct Key {
    bool needsUser = false;
    bool working = false;
    qint64 updatedMs = 0;
    quint64 sequence = 0;  // creation order
    // Whether this key comes first in the display order.
    bool operator<(const Key& other) const;
    bool operator==(const Key&) const = default;
  };

  SessionIndex() = default;
  SessionIndex(const SessionIndex&) = delete;
  SessionIndex& operator=(const SessionIndex&) = delete;

  void add(AgentSession* session);
  void update(AgentSession* session);
  void remove(AgentSession* session);

  AgentSession* find(const QString& id) const { return byID_.value(id); }
  bool contains(const AgentSession* session) const;
  // The key the session was last indexed under; a default key for an unknown session.
  Key key(const AgentSession* session) const;

  // The first session in display order when it needs the user; null otherwise.
  AgentSession* attention() const;
  // Calls `visit` with the sessions that need the user, in display order, until it returns
  // false.
  template <typename Visit>
  void visitNeedingUser(Visit visit) const {
    for (const auto& [key, session] : display_) {
      if (!key.needsUser || !visit(session)) return;
    }
  }
  // Every indexed session in display order.
  std::vector<AgentSession*> ordered() const;
  // The newest working session of each agent kind, newest first.
  std::vector<AgentSession*> newestWorkingPerAgent() const;
  int workingCount() const { return workingCount_; }
  int pendingCount() const { return pendingCount_; }

  // What a reader that shows the sessions as a whole (rather than row by row) depends on:
  // the first session needing the user, the working and pending counts, and the newest working
  // session of each agent kind, newest first. Equal summaries look the same to such a reader.
  struct Summary {
    AgentSession* attention = nullptr;
    int working = 0;
    int pending = 0;
    std::vector<AgentSession*> newestWorking;
    bool operator==(const Summary&) const = default;
  };
  Summary summary() const {
    return {attention(), workingCount_, pendingCount_, newestWorkingPerAgent()};
  }

 private:
  struct Entry {
    Key key;
    int pending = 0;
  };
  // Newest first, ties in creation order: the order in which working agents are shown.
  struct NewestFirst {
    bool operator()(const Key& a, const Key& b) const;
  };
  using WorkingSet = std::map<Key, AgentSession*, NewestFirst>;

  static Key keyOf(const AgentSession* session, quint64 sequence);
  void insert(AgentSession* session, const Entry& entry);
  void erase(AgentSession* session, const Entry& entry);

  quint64 nextSequence_ = 0;
  QHash<QString, AgentSession*> byID_;
  QHash<const AgentSession*, Entry> entries_;
  std::map<Key, AgentSession*> display_;
  std::map<AgentKind, WorkingSet> working_;
  int workingCount_ = 0;
  int pendingCount_ = 0;
};
