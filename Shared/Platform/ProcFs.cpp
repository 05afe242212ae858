#include "Shared/Platform/ProcFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Replaces every invalid UTF-8 sequence by U+FFFD, one replacement per bad byte.
std::string validUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    uint32_t lowest = 0;
    if (byte < 0x80) {
      length = 1;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2, lowest = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3, lowest = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4, lowest = 0x10000;
    }
    bool valid = length > 0 && i + length <= bytes.size();
    if (valid && length > 1) {
      uint32_t code = byte & (0xFF >> (length + 1));
      for (size_t k = 1; k < length && valid; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
      }
      valid = valid && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    }
    if (valid) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

bool isCharacterDevice(const std::string& path, dev_t device) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

// Looks through one folder (not below it) for the character device; gives its name
// relative to /dev.
std::optional<std::string> findDevice(const char* folder, const char* prefix, dev_t device) {
  DIR* dir = opendir(folder);
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (entry->d_type != DT_CHR && entry->d_type != DT_UNKNOWN) continue;
    if (isCharacterDevice(std::string(folder) + "/" + entry->d_name, device)) {
      found = std::string(prefix) + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

class LinuxProcFs final : public ProcFs {
 public:
  std::optional<std::string> executablePath(int32_t pid) const override {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    char buffer[4096] = {};
    const ssize_t length = readlink(link, buffer, sizeof buffer);
    if (length < 1) return std::nullopt;
    std::string_view path(buffer, static_cast<size_t>(length));
    // The kernel marks an executable whose file was removed or replaced; the path is still
    // the one the process was started from.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
      path.remove_suffix(kDeleted.size());
    }
    if (const size_t nul = path.find('\0'); nul != std::string_view::npos) path = path.substr(0, nul);
    return validUtf8(path);
  }

  std::optional<ProcRecord> record(int32_t pid) const override {
    if (pid < 0) return std::nullopt;
    char file[32];
    std::snprintf(file, sizeof file, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[4096];
    size_t used = 0;
    while (used < sizeof buffer - 1) {
      const ssize_t got = read(fd, buffer + used, sizeof buffer - 1 - used);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      used += static_cast<size_t>(got);
    }
    close(fd);
    buffer[used] = '\0';
    // The command name in parentheses may hold any byte, ")" and spaces included, so the
    // fields are counted from the last ")".
    const char* close = std::strrchr(buffer, ')');
    if (!close) return std::nullopt;
    char state = 0;
    int parent = 0, group = 0, session = 0;
    long long terminal = 0;
    if (std::sscanf(close + 1, " %c %d %d %d %lld", &state, &parent, &group, &session,
                    &terminal) != 5) {
      return std::nullopt;
    }
    return ProcRecord{parent, terminal};
  }

  std::optional<std::string> terminalName(int64_t terminalDevice) const override {
    // The kernel packs the number as minor bits 0-7 and 20-31, major bits 8-19.
    const auto bits = static_cast<uint32_t>(terminalDevice);
    const unsigned major = (bits >> 8) & 0xFFF;
    const unsigned minor = (bits & 0xFF) | ((bits >> 12) & 0xFFF00);
    const dev_t device = makedev(major, minor);
    // Pseudo-terminal replicas, majors 136 to 143, are by far the most common: try the
    // name they must have before looking through the folders.
    if (major >= 136 && major <= 143) {
      const std::string name = "pts/" + std::to_string((major - 136) * 256 + minor);
      if (isCharacterDevice("/dev/" + name, device)) return name;
    }
    if (auto name = findDevice("/dev/pts", "pts/", device)) return name;
    return findDevice("/dev", "", device);
  }
};

}  // namespace

const ProcFs& ProcFs::system() {
  static const LinuxProcFs instance;
  return instance;
}
