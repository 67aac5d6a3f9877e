#include "runtime/stack_listing.h"

#include <setjmp.h>
#include <signal.h>
#include <unwind.h>

#include <cstdint>
#include <cstring>

#include "runtime/bounded_text.h"
#include "runtime/context_dump.h"
#include "runtime/image_name.h"
#include "runtime/safe_read.h"
#include "runtime/switches.h"
#include "runtime/testing_hooks.h"

namespace collect {
namespace {

// How far up the chain the anchor function is looked for: it is only a few
// frames above the listing.
constexpr int kAnchorSearchDepth = 64;
constexpr size_t kImageNameSize = 256;
constexpr unsigned char kDirectCallOpcode = 0xE8;
constexpr size_t kDirectCallSize = 5;

// The signals that a fault during the walk raises (the unwinder aborts on
// inconsistent frame data).
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS,  SIGILL, SIGFPE,
                                 SIGTRAP, SIGABRT, SIGSYS};
constexpr size_t kFaultSignalCount = sizeof kFaultSignals / sizeof(int);

struct Walk {
  // Anchor search: the function asked for, or 0.
  uintptr_t requested_anchor = 0;
  int frame = 0;
  int first_listed = -1;
  uintptr_t anchor_function = 0;
  // Listing.
  BoundedText* out = nullptr;
  bool verbose = false;
  int listed = 0;
  StackListingTestHook test_hook = nullptr;
};

// One listing at a time; static so that its state is intact after a fault
// has jumped out of the unwinder.
volatile sig_atomic_t listing_active = 0;
StackListingTestHook test_hook = nullptr;
Walk walk;
sigjmp_buf walk_escape;
struct sigaction saved_actions[kFaultSignalCount];

void escape_from_walk(int) { siglongjmp(walk_escape, 1); }

void catch_faults() {
  struct sigaction action {};
  action.sa_handler = escape_from_walk;
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kFaultSignalCount; ++i) {
    sigaction(kFaultSignals[i], &action, &saved_actions[i]);
  }
}

void restore_fault_handlers() {
  for (size_t i = 0; i < kFaultSignalCount; ++i) {
    sigaction(kFaultSignals[i], &saved_actions[i], nullptr);
  }
}

uintptr_t enclosing_function(uintptr_t ip) {
  return reinterpret_cast<uintptr_t>(
      _Unwind_FindEnclosingFunction(reinterpret_cast<void*>(ip)));
}

_Unwind_Reason_Code find_anchor(_Unwind_Context* context, void*) {
  uintptr_t ip = _Unwind_GetIP(context);
  uintptr_t function = enclosing_function(ip);
  int frame = walk.frame++;
  if (walk.requested_anchor != 0 && function == walk.requested_anchor) {
    walk.first_listed = frame + 1;
    walk.anchor_function = function;
    return _URC_NORMAL_STOP;
  }
  if (function == reinterpret_cast<uintptr_t>(&stack_listing) &&
      walk.first_listed < 0) {
    walk.first_listed = frame + 1;
    walk.anchor_function = function;
  }
  return walk.frame < kAnchorSearchDepth ? _URC_NO_REASON : _URC_NORMAL_STOP;
}

// The frame that called the anchor stands at its call instruction; a direct
// call to the anchor is recognised by its opcode and target.
uintptr_t call_instruction(uintptr_t return_address) {
  unsigned char call[kDirectCallSize];
  if (!read_memory_safely(
          reinterpret_cast<const void*>(return_address - kDirectCallSize), call,
          sizeof call) ||
      call[0] != kDirectCallOpcode) {
    return return_address;
  }
  int32_t displacement;
  std::memcpy(&displacement, call + 1, sizeof displacement);
  uintptr_t target = return_address + static_cast<intptr_t>(displacement);
  return target == walk.anchor_function ? return_address - kDirectCallSize
                                        : return_address;
}

void append_row(BoundedText& out, const char* image, uintptr_t pc) {
  if (walk.listed == 0) {
    out.append_field("Image", 19, true);
    out.append_field("PC", 18, true);
    out.append_field("Routine", 19, true);
    out.append_field("Line", 12, true);
    out.append_field("Source", 19, true);
    out.append("\n");
  }
  out.append_field(image, 17, true, 17);
  out.append("  ");
  out.append_hex(pc, 16, true);
  out.append("  ");
  out.append_field("Unknown", 17, true);
  out.append("  ");
  out.append_field("Unknown", 10, false, 10);
  out.append("  ");
  out.append("Unknown\n");
}

void append_block(BoundedText& out, const char* image, uintptr_t pc) {
  char number[21];
  format_decimal(static_cast<uint64_t>(walk.listed), number);
  out.append("--------- Frame # ");
  out.append(number);
  out.append(" ---------------------------------------\n\nImage:         ");
  out.append(image);
  out.append("\nPC:            0x");
  out.append_hex(pc, 16, false);
  out.append(
      "\nRoutine name:  Unknown\nSource file:   Unknown\n"
      "Line number:   Unknown\n\n");
}

_Unwind_Reason_Code list_frame(_Unwind_Context* context, void*) {
  int frame = walk.frame++;
  if (frame < walk.first_listed) return _URC_NO_REASON;
  uintptr_t pc = _Unwind_GetIP(context);
  // The outermost frame (the process entry) reports no caller.
  if (pc == 0) return _URC_NORMAL_STOP;
  if (walk.listed == 0) pc = call_instruction(pc);
  if (walk.test_hook != nullptr && walk.listed == 1) walk.test_hook();
  char image[kImageNameSize];
  find_image_name(pc, image, sizeof image);
  if (walk.verbose) {
    append_block(*walk.out, image, pc);
  } else {
    append_row(*walk.out, image, pc);
  }
  ++walk.listed;
  return walk.out->overflowed() ? _URC_NORMAL_STOP : _URC_NO_REASON;
}

void walk_call_chain() {
  walk.frame = 0;
  _Unwind_Backtrace(find_anchor, nullptr);
  if (walk.first_listed < 0) return;
  walk.frame = 0;
  _Unwind_Backtrace(list_frame, nullptr);
}

bool verbose_requested() {
  return switch_is_on("FOR_ENABLE_VERBOSE_STACK_TRACE") ||
         switch_is_on("TBK_ENABLE_VERBOSE_STACK_TRACE");
}

// Room for the longer note and a NUL after the listing.
constexpr size_t kReserve = sizeof kListingOverflowNote;

}  // namespace

size_t stack_listing(char* buffer, size_t used, size_t capacity,
                     const SignalContext* context, uintptr_t anchor) {
  if (listing_active || capacity == 0 || used >= capacity) return used;
  listing_active = 1;
  size_t limit = capacity >= used + kReserve ? capacity - kReserve : used;
  // Static for the same reason as `walk`.
  static BoundedText out(nullptr, 0, 0);
  out = BoundedText(buffer, used, limit);
  walk = Walk{};
  walk.requested_anchor = anchor;
  walk.out = &out;
  walk.verbose = verbose_requested();
  walk.test_hook = test_hook;
  bool aborted = false;
  if (sigsetjmp(walk_escape, 1) == 0) {
    // Only now that the jump target is set may a fault arrive there.
    catch_faults();
    if (walk.verbose) {
      if (context != nullptr && context->context != nullptr) {
        append_context_dump(out, *context->context);
      }
      out.append("\n\nTraceback symbolic or hex stack dump follows:\n\n");
    }
    if (!out.overflowed()) walk_call_chain();
  } else {
    aborted = true;
  }
  restore_fault_handlers();
  BoundedText notes(buffer, out.length(), capacity - 1);
  if (out.overflowed()) {
    notes.append(kListingOverflowNote);
  } else if (aborted) {
    notes.append(kListingAbortedNote);
  }
  buffer[notes.length()] = '\0';
  listing_active = 0;
  return notes.length();
}

void set_stack_listing_test_hook(StackListingTestHook hook) {
  test_hook = hook;
}

}  // namespace collect
