#pragma once

#include <QString>

// The desktop's key files (desktop entries, mimeapps.list, mimeinfo.cache): "[Group]" lines
// and "Key=Value" lines. Read by hand, as they are not INI files (QSettings would split values
// at commas and read backslashes its own way). Any thread.
namespace DesktopKeyFile {

// The value of `key` in `group` of the file at `path`, with blanks around it trimmed; a null
// string when the file, the group or the key is missing. Only the file's first megabyte is
// read: key files are small.
QString value(const QString& path, const QString& group, const QString& key);

}  // namespace DesktopKeyFile
