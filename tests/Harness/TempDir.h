#pragma once

#include <string>

// A fresh folder under /tmp (short paths keep socket paths within their limit),
// removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Joins a relative name onto the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file (creating parent folders) and returns its path.
  std::string write(const std::string& name, const std::string& contents) const;
  // Writes an executable shell script (a "#!/bin/sh" line is put before `body`).
  std::string writeProgram(const std::string& name, const std::string& body) const;

 private:
  std::string path_;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool hadValue_ = false;
  std::string oldValue_;
};

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
