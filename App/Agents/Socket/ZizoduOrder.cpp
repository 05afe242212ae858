#include "Agents/Socket/ZizoduOrder.h"

#include <unordered_set>
#include <vector>

#include "Runtime/MainThread.h"
#include "Shared/Base64.h"
#include "Shared/HookVocabulary.h"
#include "Support/JsonTopLevel.h"

namespace {

// At most this much of a payload's Base64 is decoded to find its session before the line is.
constexpr size_t kPeekBytes = 64 * 1024;

}  // namespace

std::shared_ptr<ZizoduOrder> ZizoduOrder::create() {
  return std::shared_ptr<ZizoduOrder>(new ZizoduOrder);
}

std::shared_ptr<ZizoduOrder::Place> ZizoduOrder::arrive(std::optional<std::string> key) {
  std::lock_guard lock(mutex_);
  const uint64_t number = next_++;
  waiting_.emplace(number, Waiting{std::move(key), {}});
  return std::shared_ptr<Place>(new Place(shared_from_this(), number));
}

void ZizoduOrder::clear() {
  std::map<uint64_t, Waiting> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(waiting_);
  }
  // Released here, unlocked: a request let go of closes its connection, whose place then
  // leaves.
}

std::string ZizoduOrder::keyOf(AgentKind agent, std::string_view payload) {
  std::string key(rawValue(agent));
  const auto session = JsonTopLevel::member(payload, HookKey::kSessionId);
  if (session && session->size() >= 2 && session->front() == '"') {
    key += ':';
    key += session->substr(1, session->size() - 2);
  }
  return key;
}

std::optional<std::string> ZizoduOrder::peekKey(std::string_view line) {
  // Strings written without escapes, as the bridge writes an agent and Base64.
  using Result = JsonTopLevel::Start::Result;
  const auto plainString = [line](std::string_view name) {
    std::optional<std::string_view> text;
    const auto found = JsonTopLevel::first(line, name);
    const std::string_view value = found.value;
    if (found.result == Result::found && value.size() >= 2 && value.front() == '"' &&
        value.find('\\') == std::string_view::npos) {
      text = value.substr(1, value.size() - 2);
    }
    return text;
  };
  const auto agentName = plainString("agent");
  const auto base64 = plainString("payload");
  if (!agentName || !base64) return std::nullopt;
  const auto agent = agentKindFromRaw(*agentName);
  if (!agent) return std::nullopt;

  // Decoded a little first, then more, up to a bound: the server reads the other clients
  // meanwhile, and a session named past it is learnt once the line is decoded.
  for (size_t length = 4096;; length *= 16) {
    const bool whole = length >= base64->size();
    const auto payload = Base64::decode(whole ? *base64 : base64->substr(0, length));
    if (!payload) return std::nullopt;
    const auto start = JsonTopLevel::first(*payload, HookKey::kSessionId);
    if (start.result == Result::unfinished && !whole && length < kPeekBytes) continue;
    if (start.result == Result::unfinished) return std::nullopt;
    std::string key(rawValue(*agent));
    if (start.result == Result::found && start.value.size() >= 2 && start.value.front() == '"') {
      key += ':';
      key += start.value.substr(1, start.value.size() - 2);
    }
    return key;
  }
}

void ZizoduOrder::learn(uint64_t number, std::string key) {
  {
    std::lock_guard lock(mutex_);
    const auto found = waiting_.find(number);
    if (found == waiting_.end()) return;
    found->second.key = std::move(key);
  }
  postRelease();
}

void ZizoduOrder::hold(uint64_t number, std::function<void()> run) {
  {
    std::lock_guard lock(mutex_);
    const auto found = waiting_.find(number);
    if (found == waiting_.end()) return;  // cleared: dropped unrun
    found->second.run = std::move(run);
  }
  release();
}

void ZizoduOrder::leave(uint64_t number) {
  bool wasWaiting = false;
  {
    std::lock_guard lock(mutex_);
    wasWaiting = waiting_.erase(number) > 0;
  }
  if (wasWaiting) postRelease();
}

void ZizoduOrder::postRelease() {
  {
    std::lock_guard lock(mutex_);
    if (releasePosted_) return;
    releasePosted_ = true;
  }
  postToMain([weak = weak_from_this()] {
    const auto order = weak.lock();
    if (!order) return;
    {
      std::lock_guard lock(order->mutex_);
      order->releasePosted_ = false;
    }
    order->release();
  });
}

void ZizoduOrder::release() {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::function<void()> run;
    {
      std::lock_guard lock(mutex_);
      run = takeDue();
    }
    if (!run) return;
    run();
    // Many requests let go at once (the one they waited for was handled) are run a slice at a
    // time, as the inbox hands them over, so they do not hold the island's frames.
    if (std::chrono::steady_clock::now() - start >= kSlice) {
      postRelease();
      return;
    }
  }
}

std::function<void()> ZizoduOrder::takeDue() {
  std::unordered_set<std::string_view> ahead;  // keys of earlier requests not run yet
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    Waiting& waiting = it->second;
    if (!waiting.key) return {};  // any later request may be of its session
    if (waiting.run && !ahead.contains(*waiting.key)) {
      auto run = std::move(waiting.run);
      waiting_.erase(it);
      return run;
    }
    ahead.insert(*waiting.key);
  }
  return {};
}

ZizoduPlace::~ZizoduPlace() { order_->leave(number_); }

void ZizoduPlace::learn(std::string key) { order_->learn(number_, std::move(key)); }

void ZizoduPlace::whenDue(std::function<void()> run) { order_->hold(number_, std::move(run)); }
