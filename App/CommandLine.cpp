/*
 * Turns the argument list into one action in two steps: the loop only records which known options
 * occurred, and the action is picked once every argument has been accepted. An unknown argument
 * therefore ends in a refusal even when it follows --help.
 */
#include "CommandLine.h"

#include <string_view>

namespace CommandLine {

const char kUsage[] =
    "Usage: tamberlyn [--help | --version]\n"
    "\n"
    "Shows your coding agents' sessions in an island at the top of the screen, where you can\n"
    "answer their requests. A second start brings the running one's settings forward.\n"
    "\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "  --take-over   give the bridge link and the login item to this copy (make install)\n";

Reading read(int argc, const char* const* argv) {
  bool help = false;
  bool version = false;
  bool takeOver = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] ? argv[i] : "";
    if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--take-over") {
      takeOver = true;
    } else if (argument.size() > 1 && argument.front() == '-') {
      // The dash must be followed by something: "-x" is named as an unknown option, while a lone
      // "-" or an empty or null entry counts as an unexpected argument.
      return {Action::refuse, "unknown option '" + std::string(argument) + "'"};
    } else {
      return {Action::refuse, "unexpected argument '" + std::string(argument) + "'"};
    }
  }
  if (help) return {Action::printHelp, {}};
  if (version) return {Action::printVersion, {}};
  if (takeOver) return {Action::takeOver, {}};
  return {};
}

}  // namespace CommandLine
