/*
 * Turns POSIX calls into results that carry their error number, so a caller need not read errno
 * after them. Most file calls pass through repeat_on_interrupt as small lambdas; getcwd, chdir and
 * close are tried once and build their SysResult directly. The address-space functions follow an
 * order: a range is reserved without access, opened by mprotect, tuned by madvise and finally
 * unmapped. Nothing is remembered between calls, so descriptors, addresses and sizes remain the
 * caller's to track.
 */
#include "runtime/posix_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace collect {
namespace {

// The one place where an interrupted system call is repeated.
template <typename Call>
SysResult repeat_on_interrupt(Call call) {
  for (;;) {
    // Only -1 counts as failure, so a 0 such as end of file is a success. errno is read right
    // after the call, before anything else can change it.
    long value = call();
    if (value != -1) return SysResult{value, 0};
    if (errno != EINTR) return SysResult{-1, errno};
  }
}

}  // namespace

SysResult sys_open(const char* path, int flags, mode_t mode) {
  return repeat_on_interrupt([&] { return long{::open(path, flags, mode)}; });
}

SysResult sys_read(int fd, void* buffer, size_t size) {
  return repeat_on_interrupt([&] { return long{::read(fd, buffer, size)}; });
}

SysResult sys_write(int fd, const void* data, size_t size) {
  return repeat_on_interrupt([&] { return long{::write(fd, data, size)}; });
}

// With 10 bytes of which the first write takes 4, next advances by 4 and left drops to 6 for the
// second. Size 0 succeeds without a system call. After a failure the result doesn't tell how many
// bytes had already gone out.
SysResult sys_write_all(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    SysResult written = sys_write(fd, next, left);
    if (!written.ok()) return written;
    // A write that takes nothing would loop for ever; no file does this.
    if (written.value == 0) return SysResult{-1, EIO};
    next += written.value;
    left -= static_cast<size_t>(written.value);
  }
  return SysResult{static_cast<long>(size), 0};
}

SysResult sys_rename(const char* from, const char* to) {
  return repeat_on_interrupt([&] { return long{::rename(from, to)}; });
}

SysResult sys_unlink(const char* path) {
  return repeat_on_interrupt([&] { return long{::unlink(path)}; });
}

SysResult sys_lseek(int fd, off_t offset, int whence) {
  return repeat_on_interrupt([&] { return long{::lseek(fd, offset, whence)}; });
}

SysResult sys_ftruncate(int fd, off_t length) {
  return repeat_on_interrupt([&] { return long{::ftruncate(fd, length)}; });
}

SysResult sys_fstat(int fd, struct stat* status) {
  return repeat_on_interrupt([&] { return long{::fstat(fd, status)}; });
}

SysResult sys_stat(const char* path, struct stat* status) {
  return repeat_on_interrupt([&] { return long{::stat(path, status)}; });
}

SysResult sys_getcwd(char* buffer, size_t size) {
  // getcwd signals failure by a null pointer, not -1, so it doesn't fit repeat_on_interrupt; a
  // buffer too small gives ERANGE.
  if (::getcwd(buffer, size) != nullptr) return SysResult{0, 0};
  return SysResult{-1, errno};
}

SysResult sys_chdir(const char* path) {
  if (::chdir(path) == 0) return SysResult{0, 0};
  return SysResult{-1, errno};
}

SysResult sys_close(int fd) {
  if (::close(fd) == 0) return SysResult{0, 0};
  return SysResult{-1, errno};
}

SysResult sys_descriptor_flags(int fd) {
  return repeat_on_interrupt([&] { return long{::fcntl(fd, F_GETFD)}; });
}

bool sys_is_terminal(int fd) { return ::isatty(fd) == 1; }

bool sys_terminal_name(int fd, char* buffer, size_t size) {
  // ttyname_r returns the error number itself, so success is 0.
  return ::ttyname_r(fd, buffer, size) == 0;
}

int sys_process_id() { return static_cast<int>(::getpid()); }

void* sys_reserve_address_space(size_t size) {
  void* start = ::mmap(nullptr, size, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // MAP_FAILED is not a null pointer; without this translation a caller's nullptr test would miss
  // the failure.
  return start == MAP_FAILED ? nullptr : start;
}

// mprotect works on whole pages: start must be page-aligned, or the call fails.
bool sys_make_address_space_usable(void* start, size_t size) {
  return ::mprotect(start, size, PROT_READ | PROT_WRITE) == 0;
}

void sys_prefer_huge_pages(void* start, size_t size) {
  (void)::madvise(start, size, MADV_HUGEPAGE);
}

void sys_refuse_huge_pages(void* start, size_t size) {
  (void)::madvise(start, size, MADV_NOHUGEPAGE);
}

void sys_back_with_memory(void* start, size_t size) {
  (void)::madvise(start, size, MADV_POPULATE_WRITE);
}

int64_t sys_monotonic_nanoseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give 2,000,000,005.
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void sys_release_address_space(void* start, size_t size) {
  (void)::munmap(start, size);
}

const char* sys_environment_value(const char* name) {
  return std::getenv(name);
}

int sys_set_environment_value(const char* name, const char* value) {
  return ::setenv(name, value, 1) == 0 ? 0 : errno;
}

}  // namespace collect
