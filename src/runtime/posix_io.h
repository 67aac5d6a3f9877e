// The thin platform layer: every system call on files that the program makes,
// and every look at its environment, goes through here. A call interrupted by a
// signal is repeated here and nowhere else; the caller gets the system's
// result, or the error number once, and turns it into a message number.
//
// The one system call made elsewhere is the memory probe of safe_read.cc,
// with which the signal handler reads the byte at an interrupted instruction
// address that may not be mapped. It opens no file of the program: it asks
// the kernel to copy memory (process_vm_readv, or a pipe where that is not
// permitted), runs inside the handler, must leave errno as the interrupted
// code had it, and is neither repeated on EINTR nor reported. None of what
// this layer adds applies to it, so it calls the system itself.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace collect {

// `value` is the system call's result; `error` is 0 on success, else the
// errno of the failing call (and `value` is -1).
struct [[nodiscard]] SysResult {
  long value = 0;
  int error = 0;

  bool ok() const { return error == 0; }
};

SysResult sys_open(const char* path, int flags, mode_t mode = 0);
// One read(2); 0 at end of file. May transfer less than asked.
SysResult sys_read(int fd, void* buffer, size_t size);
// One write(2); may transfer less than asked.
SysResult sys_write(int fd, const void* data, size_t size);
// Writes all of `data`, completing partial transfers.
SysResult sys_write_all(int fd, const void* data, size_t size);
SysResult sys_lseek(int fd, off_t offset, int whence);
SysResult sys_ftruncate(int fd, off_t length);
SysResult sys_fstat(int fd, struct stat* status);
// stat(2) of a path, following symbolic links.
SysResult sys_stat(const char* path, struct stat* status);
// getcwd(3) into `buffer` of `size` bytes; `value` is 0 on success.
SysResult sys_getcwd(char* buffer, size_t size);
// chdir(2): makes `path` the working directory.
SysResult sys_chdir(const char* path);
// Not repeated on EINTR: on Linux the descriptor is gone once close returns.
SysResult sys_close(int fd);
// rename(2) and unlink(2), for the files the table tool writes.
SysResult sys_rename(const char* from, const char* to);
SysResult sys_unlink(const char* path);
// fcntl(F_GETFD): the descriptor flags; EBADF when `fd` is not open.
SysResult sys_descriptor_flags(int fd);
// isatty(3): true when `fd` is open on a terminal.
bool sys_is_terminal(int fd);
// ttyname_r(3): the terminal's path into `buffer` of `size` bytes; false when
// `fd` is no terminal or the path does not fit.
bool sys_terminal_name(int fd, char* buffer, size_t size);
// getpid(2).
int sys_process_id();

// Address space: `size` bytes of private memory that cannot be touched until
// made usable (mmap with PROT_NONE); nullptr when refused.
void* sys_reserve_address_space(size_t size);
// Makes [start, start + size) of reserved address space readable and
// writable (mprotect); false when the memory cannot be had.
bool sys_make_address_space_usable(void* start, size_t size);
// Asks for huge pages behind [start, start + size) (madvise); a wish only.
void sys_prefer_huge_pages(void* start, size_t size);
// Asks for small pages behind [start, start + size) from now on (madvise);
// a wish only.
void sys_refuse_huge_pages(void* start, size_t size);
// Asks for memory behind the usable pages [start, start + size) now
// (madvise, populating them for writing); a wish only.
void sys_back_with_memory(void* start, size_t size);
// The monotonic clock, in nanoseconds (clock_gettime).
int64_t sys_monotonic_nanoseconds();
// Gives reserved address space back (munmap).
void sys_release_address_space(void* start, size_t size);

// getenv(3): the value of environment variable `name`, or nullptr when it is
// not set. The text belongs to the environment: copy what must outlive a
// change of it.
const char* sys_environment_value(const char* name);
// setenv(3), replacing any value: 0 or errno.
int sys_set_environment_value(const char* name, const char* value);

}  // namespace collect
