// The machine-context dump of the verbose listing, on a context whose every
// value is known.
#include "runtime/context_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace collect {
namespace {

// Checks the text that append_context_dump writes for a signal context filled with known values,
// so that a swapped or shifted field shows in the output. The fixture fills one floating-point
// state reached through fpregs and a second one inside the context; dump() turns the context into
// a string, and the tests look at the sections and their positions in it. Because fpregs points at
// the fixture's own state member, a copied fixture would still refer to the original's state.
struct KnownContext {
  ucontext_t context{};
  _libc_fpstate state{};

  KnownContext() {
    context.uc_flags = 0x7;
    context.uc_link = reinterpret_cast<ucontext_t*>(0x1234);
    context.uc_stack.ss_sp = reinterpret_cast<void*>(0xABCDEF0);
    context.uc_stack.ss_flags = 2;
    context.uc_stack.ss_size = 81920;
    for (int i = 0; i < NGREG; ++i) context.uc_mcontext.gregs[i] = i + 1;
    state.cwd = 0x37F;
    state.swd = 0x12;
    state.ftw = 0x34;
    state.fop = 0x56;
    state.rip = 0x1122334455667788;
    state.rdp = 0x99;
    state.mxcsr = 0x1F80;
    state.mxcr_mask = 0xFFFF;
    state._st[1].exponent = 0x4000;
    // The words 1 to 4 come out highest first, as 0004000300020001; the XMM elements below are
    // reversed in the same way, so A3 leads the line of XMM2.
    for (int w = 0; w < 4; ++w) state._st[1].significand[w] = w + 1;
    for (int w = 0; w < 4; ++w) state._xmm[2].element[w] = 0xA0 + w;
    context.uc_mcontext.fpregs = &state;
    // Differs from the state behind fpregs: 1F81 against 1F80 tells which of the two a section was
    // printed from.
    context.__fpregs_mem.mxcsr = 0x1F81;
    context.__fpregs_mem._xmm[15].element[3] = 0xDEADBEEF;
  }
};

// An overflow fails the calling test. The returned string is a copy of length() bytes, so the next
// call may reuse the static buffer.
std::string dump(const ucontext_t& context) {
  static char buffer[16384];
  BoundedText out(buffer, 0, sizeof buffer);
  append_context_dump(out, context);
  EXPECT_FALSE(out.overflowed());
  return std::string(buffer, out.length());
}

// The register values are their index in the saved set plus one, so the
// order of the labels shows in the values.
const char kGeneralRegisters[] =
    "\nGeneral Registers From Machine Context:\n"
    "R8:      0000000000000001  R9:      0000000000000002\n"
    "R10:     0000000000000003  R11:     0000000000000004\n"
    "R12:     0000000000000005  R13:     0000000000000006\n"
    "R14:     0000000000000007  R15:     0000000000000008\n"
    "RDI:     0000000000000009  RSI:     000000000000000A\n"
    "RBP:     000000000000000B  RBX:     000000000000000C\n"
    "RDX:     000000000000000D  RCX:     000000000000000F\n"
    "RAX:     000000000000000E  RSP:     0000000000000010\n"
    "RIP:     0000000000000011  EFL:     0000000000000012\n"
    "CSGSFS:  0000000000000013  ERR:     0000000000000014\n"
    "TRAPNO:  0000000000000015\n"
    "\n";

const char kMachineFloatState[] =
    "Floating Point Control Registers From Machine Context:\n"
    "CWD:     0000037F  SWD:     00000012  FTW:     00000034  FOP:     "
    "00000056\n"
    "RIP:     1122334455667788  RDP:     0000000000000099\n"
    "MXCSR:   00001F80  MXCSR MASK: 0000FFFF\n"
    "\n"
    "Floating Point Register Stack From Machine Context:\n"
    "ST       EXPONENT       SIGNIFICAND\n"
    "--       --------  ----------------\n"
    " 0           0000  0000000000000000\n"
    " 1           4000  0004000300020001\n";

TEST(ContextDumpTest, SectionsInOrderWithExactLabelsAndWidths) {
  KnownContext known;
  std::string text = dump(known.context);
  const std::string head =
      "\nHex Dump of User Context at Exception:\n\n"
      "Alternate Signal Stack Content:\n"
      "SS_SP:   000000000ABCDEF0  SS_FLAGS:  00000002  SS_SIZE: "
      "0000000000014000\n";
  // rfind with position 0 matches only at the start of the text. A mismatch ends the test here,
  // since the later offsets are counted from the length of this head.
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_EQ(text.find(kGeneralRegisters), head.size()) << text;
  size_t float_state = text.find(kMachineFloatState);
  EXPECT_EQ(float_state, head.size() + std::strlen(kGeneralRegisters)) << text;
  size_t xmm = text.find(
      "Floating Point XMM Registers From Machine Context:\n"
      "---------------------------------------------\n"
      " XMM0     00000000 00000000 00000000 00000000\n"
      " XMM1     00000000 00000000 00000000 00000000\n"
      " XMM2     000000A3 000000A2 000000A1 000000A0\n");
  EXPECT_NE(xmm, std::string::npos) << text;
  EXPECT_NE(text.find(" XMM10    00000000"), std::string::npos);
  size_t in_memory = text.find(
      "\n\nIn-Memory Floating Point Control Registers:\n"
      "CWD:     00000000  SWD:     00000000  FTW:     00000000  FOP:     "
      "00000000\n"
      "RIP:     0000000000000000  RDP:     0000000000000000\n"
      "MXCSR:   00001F81  MXCSR MASK: 00000000\n\n"
      "In-Memory Floating Point Register Stack:\n");
  // A missing in-memory heading would be npos, the largest size_t, which passes here but leaves no
  // greater value for the comparison below.
  EXPECT_GT(in_memory, xmm);
  size_t in_memory_xmm = text.find(
      "In-Memory Floating Point XMM Registers:\n"
      "---------------------------------------------\n");
  EXPECT_GT(in_memory_xmm, in_memory);
  EXPECT_NE(text.find(" XMM15    DEADBEEF 00000000 00000000 00000000\n"
                      "\nAdditional User Context:\n"),
            std::string::npos)
      << text;
  const std::string tail =
      "\nAdditional User Context:\n"
      "UC_FLAGS:  0000000000000007\n"
      "UC_LINK: 0000000000001234\n";
  // The head asserted above is longer than this tail, so the subtraction cannot wrap below zero.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(ContextDumpTest, WithoutFloatingPointStateOnlyTheInMemoryCopy) {
  KnownContext known;
  known.context.uc_mcontext.fpregs = nullptr;
  std::string text = dump(known.context);
  EXPECT_EQ(text.find("From Machine Context:\nCWD"), std::string::npos);
  EXPECT_EQ(text.find("XMM Registers From Machine Context"), std::string::npos);
  // The in-memory heading must follow the registers at once: a null fpregs leaves out the
  // machine-context floating-point sections without a trace.
  EXPECT_NE(text.find(std::string(kGeneralRegisters) +
                      "\n\nIn-Memory Floating Point Control Registers:\n"),
            std::string::npos);
}

// The limit of 60 lies inside the first section of the dump, so the text is cut there, although
// the buffer itself has room for 100 bytes.
TEST(ContextDumpTest, StopsAtTheLimit) {
  KnownContext known;
  char buffer[100];
  BoundedText out(buffer, 0, 60);
  append_context_dump(out, known.context);
  EXPECT_TRUE(out.overflowed());
  EXPECT_EQ(out.length(), 60u);
}

}  // namespace
}  // namespace collect
