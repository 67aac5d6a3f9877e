/* A test-only library, loaded with LD_PRELOAD, that makes chosen system calls
 * of the program under test misbehave. It is steered by the environment:
 *
 *   FAULT_CALL   read, write, close, lseek, ftruncate, fstat or open, or
 *                the allocator's malloc, realloc or free, or a
 *                comma-separated list of them, whose calls are then counted
 *                together
 *   FAULT_NTH    the first call (counted from 1, on descriptors other than
 *                0 and 2 for the descriptor calls, of the sizes FAULT_SIZE
 *                names for the allocator's) that misbehaves
 *   FAULT_MODE   fail     that call fails with FAULT_ERRNO
 *                eintr    that call and every later one is interrupted once
 *                         (EINTR) before it goes through
 *                partial  that call and every later one transfers one byte
 *                signal   that call sends the process FAULT_SIGNAL from
 *                         inside itself, then does its work; a realloc
 *                         always moves its block then, so that the old block
 *                         is released
 *   FAULT_ERRNO  the error number for "fail", as a decimal number
 *   FAULT_COUNT  how many calls from FAULT_NTH on fail (default 1)
 *   FAULT_SIGNAL the signal number for "signal" (default SIGTERM)
 *   FAULT_SIZE   LEAST or LEAST-MOST: the allocator's calls counted are those
 *                for a block of that many bytes (the size asked for by
 *                malloc and realloc, the usable size of the block that free
 *                releases); every one when unset
 *   FAULT_REPORT a file that receives, when the process exits, the number
 *                of calls that were made to misbehave (so that a test can
 *                tell a fault that was survived from one never injected)
 *
 * Only the program's own calls through the dynamic symbol table are caught;
 * the C library's internal ones (stdio on standard error) are not, but for
 * the allocator, which the C library too calls by its public names.
 *
 * A program built with AddressSanitizer keeps its sanitizer's allocator:
 * built with FAULT_ALLOCATOR_HOOKS, this library then watches the allocator
 * through the sanitizer's hooks instead of replacing malloc, realloc and
 * free. A realloc is seen there as the allocation of its new block, which
 * the sanitizer always moves. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

enum mode { MODE_NONE, MODE_FAIL, MODE_EINTR, MODE_PARTIAL, MODE_SIGNAL };

struct fault {
  const char* call;
  enum mode mode;
  long nth;
  long count;
  int error;
  int signal_number;
  size_t least_size;
  size_t most_size;
  long seen;
  long injected;
  int interrupted; /* the last call was interrupted; let the retry through */
};

static struct fault config;
static int configured;

static void write_report(void);

static long env_number(const char* name, long fallback) {
  const char* text = getenv(name);
  return text != NULL && *text != '\0' ? strtol(text, NULL, 10) : fallback;
}

static void configure(void) {
  if (configured) return;
  configured = 1;
  config.call = getenv("FAULT_CALL");
  const char* mode = getenv("FAULT_MODE");
  config.mode = MODE_NONE;
  if (config.call == NULL || mode == NULL) return;
  if (strcmp(mode, "fail") == 0) config.mode = MODE_FAIL;
  if (strcmp(mode, "eintr") == 0) config.mode = MODE_EINTR;
  if (strcmp(mode, "partial") == 0) config.mode = MODE_PARTIAL;
  if (strcmp(mode, "signal") == 0) config.mode = MODE_SIGNAL;
  config.nth = env_number("FAULT_NTH", 1);
  config.count = env_number("FAULT_COUNT", 1);
  config.error = (int)env_number("FAULT_ERRNO", EIO);
  config.signal_number = (int)env_number("FAULT_SIGNAL", SIGTERM);
  config.most_size = (size_t)-1;
  const char* size = getenv("FAULT_SIZE");
  if (size != NULL && *size != '\0') {
    char* rest = NULL;
    config.least_size = (size_t)strtoull(size, &rest, 10);
    if (*rest == '-') config.most_size = (size_t)strtoull(rest + 1, NULL, 10);
  }
}

static enum mode injected(enum mode mode) {
  if (mode != MODE_NONE) ++config.injected;
  return mode;
}

/* True when `call` is one of the names of the list `calls`. */
static int listed(const char* calls, const char* call) {
  size_t length = strlen(call);
  for (const char* item = calls; item != NULL;) {
    const char* comma = strchr(item, ',');
    size_t item_length = comma != NULL ? (size_t)(comma - item) : strlen(item);
    if (item_length == length && strncmp(item, call, length) == 0) return 1;
    item = comma != NULL ? comma + 1 : NULL;
  }
  return 0;
}

/* Decides what this call of `call` does: MODE_NONE lets it through. */
static enum mode decide(const char* call) {
  configure();
  if (config.mode == MODE_NONE || !listed(config.call, call))
    return MODE_NONE;
  long number = ++config.seen;
  if (number < config.nth) return MODE_NONE;
  switch (config.mode) {
    case MODE_FAIL:
      return injected(number < config.nth + config.count ? MODE_FAIL
                                                         : MODE_NONE);
    case MODE_SIGNAL:
      if (number != config.nth) return MODE_NONE;
      (void)injected(MODE_SIGNAL);
      write_report();
      /* Sent from inside the call; the call then goes through. */
      raise(config.signal_number);
      return MODE_SIGNAL;
    case MODE_EINTR:
      /* The retry of an interrupted call is not counted as a new call. */
      if (config.interrupted) {
        config.interrupted = 0;
        --config.seen;
        return MODE_NONE;
      }
      config.interrupted = 1;
      return injected(MODE_EINTR);
    default:
      return config.mode; /* counted where a transfer is shortened */
  }
}

static int refuse(enum mode mode) {
  errno = mode == MODE_EINTR ? EINTR : config.error;
  return -1;
}

static int counted_descriptor(int fd) { return fd != 0 && fd != 2; }

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t read(int fd, void* buffer, size_t size) {
  enum mode mode = counted_descriptor(fd) ? decide("read") : MODE_NONE;
  if (mode == MODE_FAIL || mode == MODE_EINTR) return refuse(mode);
  if (mode == MODE_PARTIAL && size > 1) {
    size = 1;
    ++config.injected;
  }
  return NEXT(read)(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
  enum mode mode = counted_descriptor(fd) ? decide("write") : MODE_NONE;
  if (mode == MODE_FAIL || mode == MODE_EINTR) return refuse(mode);
  if (mode == MODE_PARTIAL && size > 1) {
    size = 1;
    ++config.injected;
  }
  return NEXT(write)(fd, data, size);
}

int close(int fd) {
  enum mode mode = counted_descriptor(fd) ? decide("close") : MODE_NONE;
  if (mode == MODE_FAIL) {
    NEXT(close)(fd);
    return refuse(mode);
  }
  return NEXT(close)(fd);
}

off_t lseek(int fd, off_t offset, int whence) {
  enum mode mode = counted_descriptor(fd) ? decide("lseek") : MODE_NONE;
  if (mode == MODE_FAIL || mode == MODE_EINTR) return refuse(mode);
  return NEXT(lseek)(fd, offset, whence);
}

int ftruncate(int fd, off_t length) {
  enum mode mode = counted_descriptor(fd) ? decide("ftruncate") : MODE_NONE;
  if (mode == MODE_FAIL || mode == MODE_EINTR) return refuse(mode);
  return NEXT(ftruncate)(fd, length);
}

int fstat(int fd, struct stat* status) {
  enum mode mode = counted_descriptor(fd) ? decide("fstat") : MODE_NONE;
  if (mode == MODE_FAIL || mode == MODE_EINTR) return refuse(mode);
  return NEXT(fstat)(fd, status);
}

int open(const char* path, int flags, ...) {
  mode_t permissions = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    permissions = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  enum mode mode = decide("open");
  if (mode == MODE_FAIL || mode == MODE_EINTR) return refuse(mode);
  return NEXT(open)(path, flags, permissions);
}

/* The allocator's calls are counted only for the sizes FAULT_SIZE names. */
static enum mode decide_allocation(const char* call, size_t size) {
  configure();
  if (config.mode == MODE_NONE) return MODE_NONE;
  if (size < config.least_size || size > config.most_size) return MODE_NONE;
  return decide(call);
}

#ifndef FAULT_ALLOCATOR_HOOKS

/* The C library's allocator under its own names. */
extern void* __libc_malloc(size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void __libc_free(void* block);
extern size_t malloc_usable_size(void* block);

void* malloc(size_t size) {
  (void)decide_allocation("malloc", size);
  return __libc_malloc(size);
}

/* A realloc that signals moves its block, as any realloc may: a block that
 * could grow in place would hide what happens to the old one. */
void* realloc(void* block, size_t size) {
  if (decide_allocation("realloc", size) != MODE_SIGNAL || block == NULL ||
      size == 0)
    return __libc_realloc(block, size);
  void* moved = __libc_malloc(size);
  if (moved == NULL) return NULL;
  size_t old_size = malloc_usable_size(block);
  memcpy(moved, block, old_size < size ? old_size : size);
  __libc_free(block);
  return moved;
}

void free(void* block) {
  if (block != NULL) (void)decide_allocation("free", malloc_usable_size(block));
  __libc_free(block);
}

#else

/* The sanitizer's hooks: the allocation hook runs inside malloc and inside
 * realloc (for the new block), the release hook inside free. */
extern int __sanitizer_install_malloc_and_free_hooks(
    void (*allocation)(const volatile void*, size_t),
    void (*release)(const volatile void*));
extern int __sanitizer_get_ownership(const volatile void* block);
extern size_t __sanitizer_get_allocated_size(const volatile void* block);

static void on_allocation(const volatile void* block, size_t size) {
  (void)block;
  configure();
  if (config.call != NULL && listed(config.call, "malloc")) {
    (void)decide_allocation("malloc", size);
  } else {
    (void)decide_allocation("realloc", size);
  }
}

static void on_release(const volatile void* block) {
  configure();
  /* A block released twice is left to the sanitizer, which reports it. */
  if (config.mode == MODE_NONE || !listed(config.call, "free") ||
      !__sanitizer_get_ownership(block))
    return;
  (void)decide_allocation("free", __sanitizer_get_allocated_size(block));
}

__attribute__((constructor)) static void install_allocator_hooks(void) {
  __sanitizer_install_malloc_and_free_hooks(on_allocation, on_release);
}

#endif

/* Writes the number of calls made to misbehave so far to FAULT_REPORT. It
 * uses the kernel's calls directly: it also runs inside a caught call, just
 * before a signal that may end the process by an abort. */
static void write_report(void) {
  const char* path = getenv("FAULT_REPORT");
  if (path == NULL || *path == '\0') return;
  char text[32];
  int length = 0;
  long value = config.injected;
  char digits[24];
  int count = 0;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) text[length++] = digits[--count];
  text[length++] = '\n';
  long fd = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC,
                    0644);
  if (fd < 0) return;
  (void)syscall(SYS_write, fd, text, (size_t)length);
  (void)syscall(SYS_close, fd);
}

__attribute__((destructor)) static void write_final_report(void) {
  write_report();
}
