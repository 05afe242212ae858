#pragma once

#include "Support/NotchTab.h"

// What the application shell uses of the islands' manager. Owned by the application
// delegate; the model holds it weakly. Main thread only.
class NotchPort {
 public:
  virtual ~NotchPort() = default;
  // Puts up the island panels.
  virtual void start() = 0;
  // There is an island to open (the one of the screen under the pointer, else the first).
  virtual bool hasPrimaryController() const = 0;
  // Opens that island on `tab`; an automatic opening stays open while the pointer is
  // elsewhere and closes by itself.
  virtual void open(NotchTab tab, bool automatic) = 0;
  // Some island is open on the agents tab.
  virtual bool isShowingAgents() const = 0;
  // Some island is open.
  virtual bool isAnyIslandOpen() const = 0;
};

// No island: nothing opens and nothing is ever shown open.
class NullNotch final : public NotchPort {
 public:
  void start() override {}
  bool hasPrimaryController() const override { return false; }
  void open(NotchTab, bool) override {}
  bool isShowingAgents() const override { return false; }
  bool isAnyIslandOpen() const override { return false; }
};
