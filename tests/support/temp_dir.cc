/*
 * Wraps POSIX file calls so that tests can set up files and undo their changes through object
 * lifetimes. TempDir makes its directory on construction and removes the tree on destruction; its
 * members turn names into paths below it and pass them to the free functions. WorkingDirectory
 * holds a descriptor of the old directory for the way back. Setup that cannot be done in TempDir's
 * constructor or write_file() aborts the test program, while read_file() answers with an empty
 * string, so a missing file and an empty one look alike.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace collect::support {

std::string read_file(const std::string& path) {
  std::string content;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[65536];
  // Reads until end of file instead of asking for the size first, because files under /proc report
  // a size of 0.
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

std::string path_in(const std::string& dir, const std::string& name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path += dir;
  path += '/';
  path += name;
  return path;
}

std::string canonical_path(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

namespace {

void remove_tree(const std::string& path) {
  struct stat status;
  // Uses lstat() so that a link is unlinked itself; following it would empty a directory outside
  // the tree.
  if (::lstat(path.c_str(), &status) != 0) return;
  if (!S_ISDIR(status.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  ::chmod(path.c_str(), 0700);  // a test may have made it unsearchable
  if (DIR* dir = ::opendir(path.c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      remove_tree(path_in(path, name));
    }
    ::closedir(dir);
  }
  ::rmdir(path.c_str());
}

}  // namespace

TempDir::TempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
      prefix + "-XXXXXX";
  // mkdtemp() replaces the X characters in place, so it needs a writable buffer with its own
  // terminating null.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = buffer.data();
}

TempDir::~TempDir() { remove_tree(path_); }

void write_file(const std::string& path, const std::string& content,
                mode_t mode) {
  // The mode given to open() counts only for a new file and is cut by the umask: 0664 under 077
  // becomes 0600. The chmod() at the end covers both cases.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  size_t done = 0;
  // A write may take only part of the data, so the loop goes on from what is done.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  ::chmod(path.c_str(), mode);
}

std::string TempDir::write(const std::string& name, const std::string& content,
                           mode_t mode) const {
  std::string full = file(name);
  write_file(full, content, mode);
  return full;
}

// Unlike write(), this leaves the mode subject to the umask.
void TempDir::make_directory(const std::string& name, mode_t mode) const {
  ::mkdir(file(name).c_str(), mode);
}

bool TempDir::exists(const std::string& name) const {
  struct stat status;
  return ::lstat(file(name).c_str(), &status) == 0;
}

WorkingDirectory::WorkingDirectory(const std::string& directory)
    : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  // The change is tried only when the way back is open. The working directory belongs to the whole
  // process, so nested objects must end in reverse order.
  entered_ = previous_ >= 0 && ::chdir(directory.c_str()) == 0;
}

WorkingDirectory::WorkingDirectory()
    : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      entered_(previous_ >= 0) {}

WorkingDirectory::~WorkingDirectory() {
  if (previous_ < 0) return;
  // After a failed change there is nothing to undo, and only the descriptor is closed.
  if (entered_ && ::fchdir(previous_) != 0) std::perror("fchdir");
  ::close(previous_);
}

FileSnapshot FileSnapshot::of(const std::string& path) {
  FileSnapshot snapshot;
  struct stat status;
  // On failure the defaults stand, so two snapshots of missing files compare equal. Links are
  // followed here.
  if (::stat(path.c_str(), &status) != 0) return snapshot;
  snapshot.exists = true;
  snapshot.mode = status.st_mode;
  snapshot.modified = status.st_mtim;
  snapshot.content = read_file(path);
  return snapshot;
}

bool FileSnapshot::operator==(const FileSnapshot& other) const {
  return exists == other.exists && content == other.content &&
         mode == other.mode && modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec;
}

}  // namespace collect::support
