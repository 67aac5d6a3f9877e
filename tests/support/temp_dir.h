// Temporary directories that go away with everything in them, files read
// and written whole, and snapshots that show a file was left as it was.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>

namespace collect::support {

// The file `path` whole, or "" when it cannot be read.
std::string read_file(const std::string& path);

// The path of `name` in the directory `dir`.
std::string path_in(const std::string& dir, const std::string& name);

// `path` with every link and "." or ".." resolved, or `path` itself when
// it cannot be resolved.
std::string canonical_path(const std::string& path);

// Creates or replaces the file `path` with `content`; the mode is set as
// given, not reduced by the umask. Aborts when the file cannot be written.
void write_file(const std::string& path, const std::string& content,
                mode_t mode = 0644);

// A fresh directory under $TMPDIR (else /tmp) named `prefix`-XXXXXX,
// removed with everything in it when the object goes away, even where a
// test took away the permissions to enter or change it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "collect-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const {
    return path_in(path_, name);
  }

  // Creates or replaces `name` (relative to the directory) with `content`;
  // the mode is set as given, not reduced by the umask. Aborts on failure;
  // gives the file's path.
  std::string write(const std::string& name, const std::string& content,
                    mode_t mode = 0644) const;
  void make_directory(const std::string& name, mode_t mode = 0755) const;
  // True when `name` exists, as anything (a dangling link counts).
  bool exists(const std::string& name) const;
  std::string read(const std::string& name) const {
    return read_file(file(name));
  }
  static std::string read_file(const std::string& path) {
    return support::read_file(path);
  }

 private:
  std::string path_;
};

// Makes `directory` the working directory for the object's lifetime and
// goes back to the previous one afterwards (by descriptor, so that a
// previous directory removed or renamed meanwhile does not matter).
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& directory);
  // Stays where it is, to come back here however the test moves.
  WorkingDirectory();
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  // False when the change failed (the working directory is then unchanged).
  bool entered() const { return entered_; }

 private:
  int previous_ = -1;
  bool entered_ = false;
};

// The content, mode and modification time of a file, to show that a run
// left it exactly as it was.
struct FileSnapshot {
  bool exists = false;
  std::string content;
  mode_t mode = 0;
  struct timespec modified = {};

  static FileSnapshot of(const std::string& path);
  bool operator==(const FileSnapshot& other) const;
};

}  // namespace collect::support
