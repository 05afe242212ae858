#pragma once

#include "Support/NotchTab.h"

// What the rest of the application uses of the islands' manager. Owned by the application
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
  // The pointer is over an open island, or within 12 points of it.
  virtual bool isPointerOverOpenIsland() const = 0;
  // A text field of an island takes typing now.
  virtual bool isTyping() const = 0;
  // Closes every island that the program opened and the pointer has not moved over since.
  virtual void closeAutomaticallyOpened() = 0;
  // Opens the primary island on `tab` as an automatic opening and closes it `seconds` later
  // unless it was opened again meanwhile or has become the user's.
  virtual void showBriefly(NotchTab tab, double seconds) = 0;
};

// No island: nothing opens and nothing is ever shown open.
class NullNotch final : public NotchPort {
 public:
  void start() override {}
  bool hasPrimaryController() const override { return false; }
  void open(NotchTab, bool) override {}
  bool isShowingAgents() const override { return false; }
  bool isAnyIslandOpen() const override { return false; }
  bool isPointerOverOpenIsland() const override { return false; }
  bool isTyping() const override { return false; }
  void closeAutomaticallyOpened() override {}
  void showBriefly(NotchTab, double) override {}
};
