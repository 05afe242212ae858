#pragma once

#include <string>

// What the arguments of `tamberlyn` ask for, read before anything starts (no Qt object, no
// display, no instance check), so that a mistyped option never starts the application.
namespace CommandLine {

enum class Action {
  run,           // no argument: start (or hand over to the running instance)
  printHelp,     // -h or --help, alone or with other known options: print kUsage, exit 0
  printVersion,  // --version (without -h/--help): print the version, exit 0
  takeOver,      // --take-over alone: give the bridge link and the login item to this copy
  refuse,        // an unknown option or a stray argument: name it with the usage, exit 2
};

struct Reading {
  Action action = Action::run;
  std::string problem;  // with refuse: "unknown option '--foo'", "unexpected argument 'x'"
};

// The usage text, ending in a newline.
extern const char kUsage[];

// Reads argv[1..argc). Help wins over version, both over take-over; the first argument that is
// not one of them is what a refusal names.
Reading read(int argc, const char* const* argv);

}  // namespace CommandLine
