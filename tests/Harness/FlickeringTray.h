#pragma once

// An XEmbed tray that appears and goes again and again on an X display, as a panel that keeps
// crashing and restarting does: each round makes a window, takes the screen's tray selection
// (_NET_SYSTEM_TRAY_S<screen>) with it and announces it with the MANAGER message on the root
// window, then destroys the window, which ends the ownership. Plain xcb, on a thread of its
// own; it docks nothing.
#include <atomic>
#include <string>
#include <thread>

class FlickeringTray {
 public:
  // Starts at once: `perSecond` appearances (and as many goings) a second on `display`.
  FlickeringTray(const std::string& display, int perSecond);
  ~FlickeringTray();  // stops, with no tray left
  FlickeringTray(const FlickeringTray&) = delete;
  FlickeringTray& operator=(const FlickeringTray&) = delete;

  // Whether the display could be opened.
  bool isRunning() const { return running_; }
  // Appearances so far.
  int appearances() const { return appearances_.load(); }

 private:
  void run(const std::string& display, int perSecond);

  std::atomic<bool> running_{true};
  std::atomic<bool> stopping_{false};
  std::atomic<int> appearances_{0};
  std::thread thread_;
};
