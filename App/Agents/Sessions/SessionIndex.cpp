/*
 * Keeps several ordered views of the same sessions in step. entries_ remembers the exact key and
 * pending count each session was last filed under; add and update compute a fresh entry, and erase
 * takes the old one out by the remembered values, because the session itself has already changed
 * by then. The counts move only in insert and erase, so each erase must get the same entry as the
 * insert it undoes.
 */
#include "Agents/Sessions/SessionIndex.h"

#include <algorithm>
#include <limits>

#include "Agents/Sessions/AgentSession.h"

// True sorts before false and a later time before an earlier one. The sequence differs for each
// added session, so two sessions never share a key and neither map drops one as a duplicate.
bool SessionIndex::Key::operator<(const Key& other) const {
  if (needsUser != other.needsUser) return needsUser;
  if (working != other.working) return working;
  if (updatedMs != other.updatedMs) return updatedMs > other.updatedMs;
  return sequence < other.sequence;
}

// Leaves needsUser out, so a working session that waits for the user gets no precedence here.
bool SessionIndex::NewestFirst::operator()(const Key& a, const Key& b) const {
  if (a.updatedMs != b.updatedMs) return a.updatedMs > b.updatedMs;
  return a.sequence < b.sequence;
}

SessionIndex::Key SessionIndex::keyOf(const AgentSession* session, quint64 sequence) {
  const QDateTime updated = session->updatedAt();
  // A session without a valid time gets the smallest value and sorts after the dated ones with the
  // same flags.
  return Key{session->needsUser(), session->isWorking(),
             updated.isValid() ? updated.toMSecsSinceEpoch()
                               : std::numeric_limits<qint64>::min(),
             sequence};
}

void SessionIndex::add(AgentSession* session) {
  if (entries_.contains(session)) return;
  const Entry entry{keyOf(session, nextSequence_++), session->pendingCount()};
  byID_.insert(session->id(), session);
  entries_.insert(session, entry);
  insert(session, entry);
}

void SessionIndex::update(AgentSession* session) {
  const auto found = entries_.find(session);
  if (found == entries_.end()) return;
  // The sequence is carried over, so an update does not change the creation order that settles
  // ties.
  const Entry next{keyOf(session, found->key.sequence), session->pendingCount()};
  if (next.key == found->key && next.pending == found->pending) return;
  // Must come before the entry is overwritten: the maps can find the session only under its old
  // key.
  erase(session, *found);
  *found = next;
  insert(session, next);
}

void SessionIndex::remove(AgentSession* session) {
  const auto found = entries_.find(session);
  if (found == entries_.end()) return;
  erase(session, *found);
  entries_.erase(found);
  const auto byID = byID_.find(session->id());
  // Another session added later under the same id has taken over this slot; it must stay findable.
  if (byID != byID_.end() && *byID == session) byID_.erase(byID);
}

bool SessionIndex::contains(const AgentSession* session) const {
  return entries_.contains(session);
}

SessionIndex::Key SessionIndex::key(const AgentSession* session) const {
  return entries_.value(session).key;
}

void SessionIndex::insert(AgentSession* session, const Entry& entry) {
  display_.emplace(entry.key, session);
  if (entry.key.working) {
    working_[session->agent()].emplace(entry.key, session);
    ++workingCount_;
  }
  pendingCount_ += entry.pending;
}

void SessionIndex::erase(AgentSession* session, const Entry& entry) {
  display_.erase(entry.key);
  if (entry.key.working) {
    // The set is looked up by the session's agent at this moment, so the agent must stay the same
    // while the session is indexed.
    const auto kind = working_.find(session->agent());
    if (kind != working_.end()) {
      kind->second.erase(entry.key);
      // An empty set must not stay behind, since newestWorkingPerAgent reads the first element of
      // each set without a check.
      if (kind->second.empty()) working_.erase(kind);
    }
    --workingCount_;
  }
  pendingCount_ -= entry.pending;
}

AgentSession* SessionIndex::attention() const {
  // Sessions that need the user sort first, so if the first one does not, none does.
  if (display_.empty() || !display_.begin()->first.needsUser) return nullptr;
  return display_.begin()->second;
}

std::vector<AgentSession*> SessionIndex::ordered() const {
  std::vector<AgentSession*> result;
  result.reserve(display_.size());
  for (const auto& [key, session] : display_) result.push_back(session);
  return result;
}

std::vector<AgentSession*> SessionIndex::newestWorkingPerAgent() const {
  std::vector<std::pair<Key, AgentSession*>> heads;
  for (const auto& [agent, sessions] : working_) heads.push_back(*sessions.begin());
  std::sort(heads.begin(), heads.end(),
            [](const auto& a, const auto& b) { return NewestFirst{}(a.first, b.first); });
  std::vector<AgentSession*> result;
  for (const auto& head : heads) result.push_back(head.second);
  return result;
}
