/*
 * Climbs from a process through its parents and names the outermost application found on the way.
 * Paths and parent ids come from the ProcFs passed in. Each path is turned into an identifier by
 * its bundle's Info.plist or, failing that, by the program's file name.
 */
#include "Shared/ProcessTree.h"

#include <algorithm>
#include <cctype>

#include "Shared/Platform/BundleInfo.h"

namespace ProcessTree {

namespace {
constexpr std::string_view kBundleExecutables = ".app/Contents/MacOS/";
constexpr std::string_view kCursorIdentifier = "com.todesktop.230313mzl4w4u92";
constexpr std::string_view kWindsurfIdentifier = "com.exafunction.windsurf";
}

std::optional<std::string> executablePath(int32_t pid, const ProcFs& fs) {
  return fs.executablePath(pid);
}

std::optional<std::string> bundlePath(std::string_view executablePath) {
  // The first match picks the outer bundle: a helper at
  // /x/A.app/Contents/MacOS/B.app/Contents/MacOS/b gives /x/A.app.
  const size_t at = executablePath.find(kBundleExecutables);
  if (at == std::string_view::npos) return std::nullopt;
  return std::string(executablePath.substr(0, at)) + ".app";
}

std::optional<std::string> bundleIdentifier(std::string_view executablePath) {
  const auto bundle = bundlePath(executablePath);
  if (!bundle) return std::nullopt;
  return BundleInfo::identifier(*bundle);
}

std::optional<std::string> applicationIdentifier(std::string_view executablePath) {
  if (auto identifier = bundleIdentifier(executablePath)) return identifier;
  const size_t slash = executablePath.rfind('/');
  std::string name(executablePath.substr(slash == std::string_view::npos ? 0 : slash + 1));
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // above 0x7F can be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // The identifiers these editors' bundles carry, by which the rest of the system knows them.
  if (name == "cursor") return std::string(kCursorIdentifier);
  if (name == "windsurf") return std::string(kWindsurfIdentifier);
  return std::nullopt;
}

std::optional<std::string> outermostApp(int32_t above, const ProcFs& fs) {
  std::optional<std::string> result;
  int32_t current = above;
  // The bound also ends the walk if the parent records ever form a loop.
  for (int examined = 0; examined < kMaxWalk; ++examined) {
    if (current < 2) break;
    if (const auto path = fs.executablePath(current)) {
      // Later matches are further out, so the outermost application wins.
      if (auto identifier = applicationIdentifier(*path)) result = std::move(identifier);
    }
    const auto record = fs.record(current);
    if (!record) break;
    current = record->parentPID;
  }
  return result;
}

}  // namespace ProcessTree
