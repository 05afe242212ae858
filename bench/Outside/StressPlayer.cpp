/*
 * Starts the player script and talks to it through files in one folder: creating "flood" is the
 * signal to begin, and "stats" is read afresh for each figure. The folder must therefore exist and
 * be writable before construction.
 */
#include "StressPlayer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

StressPlayer::StressPlayer(const std::string& folder, const Environment& busEnvironment,
                           int titleBytes)
    : folder_(folder),
      // The system's Python, which has dbus-python and GObject from Debian's packages.
      child_(Child::start({"/usr/bin/python3", TAMBERLYN_STRESS_PLAYER, "--stats", folder + "/stats",
                           "--flood-after", folder + "/flood", "--title-bytes",
                           std::to_string(titleBytes)},
                          busEnvironment, {.log = folder + "/player.log"})) {}

void StressPlayer::flood() { std::ofstream(folder_ + "/flood").flush(); }

int StressPlayer::stat(const std::string& name) const {
  std::ifstream file(folder_ + "/stats");
  std::stringstream text;
  text << file.rdbuf();
  const std::string line = text.str();
  const size_t at = line.find(name);
  // atoi stops at the first non-digit, so "getall=12 signals=300" gives 12 for "getall=".
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + name.size());
}
