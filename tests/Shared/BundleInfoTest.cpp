/*
 * Checks how a bundle identifier is read, first from plist text alone and then from a bundle
 * folder on disk. The parameterized test feeds each text to the parser and compares the optional
 * result, so a refused text and an empty identifier stay distinct. The folder test builds small
 * bundles in a temporary directory and asks for the identifier by folder path.
 */
#include "Shared/Platform/BundleInfo.h"

#include <gtest/gtest.h>

#include "Harness/TempDir.h"

namespace {

struct PlistCase {
  const char* name;
  const char* text;
  // std::nullopt means no identifier is found; "" means one is found and is empty, as `<string/>`
  // gives.
  std::optional<std::string> identifier;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlistCase.
void PrintTo(const PlistCase& value, std::ostream* out) { *out << value.name; }

class BundleInfoTest : public ::testing::TestWithParam<PlistCase> {};

TEST_P(BundleInfoTest, ReadsIdentifierOfTopLevelDictionary) {
  EXPECT_EQ(BundleInfo::identifierFromPlist(GetParam().text), GetParam().identifier);
}

// In "entities" the key is escaped too: &#73; is "I", so the key must be decoded before it is
// compared, and "a&amp;b&#x41;" becomes "a&bA". "nestedBeforeTopLevel" needs the search to go on
// past an inner match to "outer".
INSTANTIATE_TEST_SUITE_P(
    Plists, BundleInfoTest,
    ::testing::Values(
        PlistCase{"typical",
                  R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>Term</string>
	<!-- <key>CFBundleIdentifier</key><string>commented.out</string> -->
	<key>LSUIElement</key>
	<true/>
	<key>CFBundleIdentifier</key>
	<string>com.example.Term</string>
</dict>
</plist>)",
                  "com.example.Term"},
        PlistCase{"entities", R"(<plist><dict><key>CFBundle&#73;dentifier</key><string>a&amp;b&#x41;</string></dict></plist>)", "a&bA"},
        PlistCase{"nestedKeyIgnored",
                  R"(<plist><dict><key>Docs</key><array><dict><key>CFBundleIdentifier</key><string>inner</string></dict></array></dict></plist>)",
                  std::nullopt},
        PlistCase{"nestedBeforeTopLevel",
                  R"(<plist><dict><key>X</key><dict><key>CFBundleIdentifier</key><string>inner</string></dict><key>CFBundleIdentifier</key><string>outer</string></dict></plist>)",
                  "outer"},
        PlistCase{"valueNotString", R"(<plist><dict><key>CFBundleIdentifier</key><integer>3</integer></dict></plist>)", std::nullopt},
        PlistCase{"emptyString", R"(<plist><dict><key>CFBundleIdentifier</key><string/></dict></plist>)", ""},
        PlistCase{"keyWithoutValue", R"(<plist><dict><key>CFBundleIdentifier</key></dict></plist>)", std::nullopt},
        PlistCase{"binary", "bplist00\xD1\x01\x02", std::nullopt},
        PlistCase{"truncated", R"(<plist><dict><key>CFBundleIdentifier</key><string>abc)", std::nullopt},
        PlistCase{"badEntity", R"(<plist><dict><key>CFBundleIdentifier</key><string>a&bogus;</string></dict></plist>)", std::nullopt},
        PlistCase{"notAPlist", R"(<html><dict><key>CFBundleIdentifier</key><string>x</string></dict></html>)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BundleInfoFolderTest, NeedsTheBundleFolderAndItsInfoPlist) {
  TempDir dir;
  dir.write("A.app/Contents/Info.plist",
            "<plist><dict><key>CFBundleIdentifier</key><string>org.a</string></dict></plist>");
  // Gives B.app a Contents folder but no Info.plist, so the folder alone must not be enough.
  dir.write("B.app/Contents/Resources/x", "");
  EXPECT_EQ(BundleInfo::identifier(dir.file("A.app")), "org.a");
  EXPECT_EQ(BundleInfo::identifier(dir.file("B.app")), std::nullopt);
  EXPECT_EQ(BundleInfo::identifier(dir.file("Missing.app")), std::nullopt);
  EXPECT_EQ(BundleInfo::identifier(dir.file("A.app/Contents/Info.plist")), std::nullopt);
}

}  // namespace
