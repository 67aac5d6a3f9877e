// A program that installs the signal catching and then meets the signal that
// its first argument names, so that the whole report can be observed from
// outside: status, standard output, standard error.
//
//   wait                 blocks reading standard input until a signal comes
//   segv-bounds          executes from a non-executable page whose first
//                        byte is 0x62
//   segv-null            stores through an address that is not mapped
//   stack-overflow       recurses until the stack is exhausted
//   divide               divides an integer by zero
//   abort                calls abort()
//   raise <signal>       sends itself the signal with that number
//   signal-in-allocator  SIGTERM arrives inside the heap routines
//   fault-in-allocator   a fault recurs at one instruction inside them
//   fault-during-report  SIGTERM, and a fault at the next allocation of any
//                        size, which the report itself makes
//   signal-during-exit   ends the run; SIGTERM arrives while the C library's
//                        exit runs its handlers
//   signal-in-release    buffered standard output; SIGTERM arrives inside
//                        the release of the held lines' block by the closing
//   signal-while-held-grows
//                        buffered standard output; SIGTERM arrives while the
//                        held lines move to a larger block
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "output/output_unit.h"
#include "runtime/frame.h"
#include "runtime/heap.h"
#include "runtime/signals.h"

namespace {

enum class MallocTrap { kNone, kRaiseTerm, kFault, kFaultOnce };
volatile MallocTrap malloc_trap = MallocTrap::kNone;
volatile int* unmapped_word = nullptr;
constexpr size_t kTrapSize = 12345;
// Nineteen held lines of 13 bytes fill the first 256 bytes; the twentieth
// moves them to 512.
constexpr size_t kGrownHeldSize = 512;
volatile size_t trap_size = kTrapSize;
// The first block of held lines, whose release raises SIGTERM.
constexpr size_t kFirstHeldSize = 256;
volatile size_t watched_size = 0;
void* volatile release_trap = nullptr;

void say(const char* text) {
  ssize_t ignored = write(1, text, std::strlen(text));
  (void)ignored;
}

volatile int* make_unmapped_word() {
  void* page =
      mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  return static_cast<volatile int*>(page);
}

volatile bool keep_recursing = true;

[[gnu::noinline]] int recurse_forever(int depth) {
  if (!keep_recursing) return depth;
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  return recurse_forever(depth + 1) + frame[0];
}

void execute_bounds_check_page() {
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  std::memset(page, 0x62, 16);
  mprotect(page, 4096, PROT_READ);
  auto code = reinterpret_cast<void (*)()>(page);
  code();
}

// The processor's divide instruction itself, which no sanitizer checks.
int divide(int numerator) {
  int zero = 0;
  int quotient = numerator;
  asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(zero) : "edx", "cc");
  return quotient;
}

// Exit handlers run last registered first: the report comes from the first,
// and the second tells whether exit went on after it.
void say_exit_went_on() { say("exit went on\n"); }
void raise_terminate() { std::raise(SIGTERM); }

// Runs inside every allocation of this program, with its block.
void note_allocation(void* block, size_t size) {
  if (watched_size != 0 && size == watched_size) {
    watched_size = 0;
    release_trap = block;
  }
}

// Runs inside every release of this program.
void trap_release(void* block) {
  if (block == nullptr || block != release_trap) return;
  release_trap = nullptr;
  std::raise(SIGTERM);
}

int run(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "wait") == 0) {
    char byte;
    ssize_t ignored = read(0, &byte, 1);
    (void)ignored;
    say("read returned\n");
  } else if (std::strcmp(mode, "segv-bounds") == 0) {
    execute_bounds_check_page();
  } else if (std::strcmp(mode, "segv-null") == 0) {
    *make_unmapped_word() = 1;
  } else if (std::strcmp(mode, "stack-overflow") == 0) {
    return recurse_forever(0);
  } else if (std::strcmp(mode, "divide") == 0) {
    return divide(argc);
  } else if (std::strcmp(mode, "abort") == 0) {
    std::abort();
  } else if (std::strcmp(mode, "raise") == 0 && argc > 2) {
    std::raise(std::atoi(argv[2]));
  } else if (std::strcmp(mode, "signal-in-allocator") == 0) {
    malloc_trap = MallocTrap::kRaiseTerm;
    collect::runtime_release(collect::runtime_allocate(kTrapSize));
  } else if (std::strcmp(mode, "fault-in-allocator") == 0) {
    unmapped_word = make_unmapped_word();
    malloc_trap = MallocTrap::kFault;
    collect::runtime_release(collect::runtime_allocate(kTrapSize));
  } else if (std::strcmp(mode, "signal-during-exit") == 0) {
    std::atexit(say_exit_went_on);
    std::atexit(raise_terminate);
    return collect::run_frame_finish();
  } else if (std::strcmp(mode, "signal-in-release") == 0) {
    watched_size = kFirstHeldSize;
    for (int line = 0; line < 3; ++line) collect::write_result_line(1.0);
    return collect::run_frame_finish();
  } else if (std::strcmp(mode, "signal-while-held-grows") == 0) {
    // A block right behind the first held block keeps the move from
    // growing it in place.
    collect::write_result_line(1.0);
    (void)collect::runtime_allocate(16);
    trap_size = kGrownHeldSize;
    malloc_trap = MallocTrap::kRaiseTerm;
    for (int line = 1; line < 25; ++line) collect::write_result_line(1.0);
  } else if (std::strcmp(mode, "fault-during-report") == 0) {
    unmapped_word = make_unmapped_word();
    malloc_trap = MallocTrap::kFaultOnce;
    std::raise(SIGTERM);
  }
  say("probe returned\n");
  return 0;
}

// Runs inside every allocation of this program. The trap fires on the
// probe's own allocation of kTrapSize bytes, inside runtime_allocate, or,
// for kFaultOnce, on the next allocation of any size (the report's).
void trap_allocation(size_t size) {
  if (malloc_trap == MallocTrap::kFaultOnce) {
    malloc_trap = MallocTrap::kNone;
    (void)*unmapped_word;
  }
  if (size != trap_size) return;
  MallocTrap trap = malloc_trap;
  malloc_trap = MallocTrap::kNone;
  if (trap == MallocTrap::kRaiseTerm) {
    std::raise(SIGTERM);
    say("signal deferred\n");
  } else if (trap == MallocTrap::kFault) {
    // Re-executed after every deferral until the report is made.
    malloc_trap = MallocTrap::kFault;
    (void)*unmapped_word;
  }
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t),
    void (*free_hook)(const volatile void*));
// The sanitizer owns malloc; its allocation hook runs inside it.
void on_allocation(const volatile void* block, size_t size) {
  trap_allocation(size);
  note_allocation(const_cast<void*>(block), size);
}
// The sanitizer accepts the hooks only as a pair.
void on_release(const volatile void* block) {
  trap_release(const_cast<void*>(block));
}
void install_trap() {
  __sanitizer_install_malloc_and_free_hooks(on_allocation, on_release);
}
#else
void install_trap() {}
#endif

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// The C library's own allocator, under its own names.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);
// NOLINTEND(bugprone-reserved-identifier)
extern "C" void* malloc(size_t size) {
  trap_allocation(size);
  void* block = __libc_malloc(size);
  note_allocation(block, size);
  return block;
}
extern "C" void* realloc(void* block, size_t size) {
  trap_allocation(size);
  return __libc_realloc(block, size);
}
extern "C" void free(void* block) {
  trap_release(block);
  __libc_free(block);
}
#endif

int main(int argc, char** argv) {
  install_trap();
  collect::install_signal_catching();
  return run(argc, argv);
}
