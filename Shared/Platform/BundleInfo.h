#pragma once

// Application bundles: a folder "Name.app" whose "Contents/Info.plist" names the
// application. Linux applications have no bundles, so on ordinary paths nothing is found;
// a bundle folder laid out the same way is still read.

#include <optional>
#include <string>
#include <string_view>

namespace BundleInfo {

// The CFBundleIdentifier string of the bundle folder at bundlePath, read from its
// "Contents/Info.plist" (an XML property list). Nothing when the folder or the file is
// missing, the file is not an XML property list, or the top-level dictionary has no string
// under that key.
std::optional<std::string> identifier(const std::string& bundlePath);

// The same, taken from the text of an Info.plist file.
std::optional<std::string> identifierFromPlist(std::string_view text);

}  // namespace BundleInfo
