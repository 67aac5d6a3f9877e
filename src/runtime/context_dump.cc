/*
 * Lays out a ucontext_t as aligned rows of labelled hexadecimal for a listing. append_context_dump
 * fixes the order of the sections, and the helpers pass the same BoundedText along, so once the
 * limit is passed the later sections add nothing and a cut dump keeps its beginning. The
 * floating-point printers run once on the state behind fpregs, if there is one, and once on the
 * copy inside the context.
 */
#include "runtime/context_dump.h"

#include <cstdint>

namespace collect {
namespace {

constexpr size_t kLabelWidth = 9;

// A label shorter than the width is filled with blanks on the right, and a longer one is not cut:
// "R8:" takes 9 columns, then come its 16 digits.
void labelled(BoundedText& out, const char* label, uint64_t value, int digits,
              size_t width = kLabelWidth) {
  out.append_field(label, width, true);
  out.append_hex(value, digits, true);
}

void append_stack(BoundedText& out, const stack_t& stack) {
  out.append("Alternate Signal Stack Content:\n");
  labelled(out, "SS_SP:", reinterpret_cast<uintptr_t>(stack.ss_sp), 16);
  out.append("  ");
  // "SS_FLAGS:" has 9 characters itself, so the default width would leave no blank before the
  // digits.
  labelled(out, "SS_FLAGS:", static_cast<uint32_t>(stack.ss_flags), 8, 11);
  out.append("  ");
  labelled(out, "SS_SIZE:", stack.ss_size, 16);
  out.append("\n");
}

struct RegisterName {
  const char* label;
  int index;
};

// The order here is the order of printing, two to a row, and each label must stay with its own
// REG_ index.
constexpr RegisterName kGeneralRegisters[] = {
    {"R8:", REG_R8},         {"R9:", REG_R9},   {"R10:", REG_R10},
    {"R11:", REG_R11},       {"R12:", REG_R12}, {"R13:", REG_R13},
    {"R14:", REG_R14},       {"R15:", REG_R15}, {"RDI:", REG_RDI},
    {"RSI:", REG_RSI},       {"RBP:", REG_RBP}, {"RBX:", REG_RBX},
    {"RDX:", REG_RDX},       {"RCX:", REG_RCX}, {"RAX:", REG_RAX},
    {"RSP:", REG_RSP},       {"RIP:", REG_RIP}, {"EFL:", REG_EFL},
    {"CSGSFS:", REG_CSGSFS}, {"ERR:", REG_ERR}, {"TRAPNO:", REG_TRAPNO},
};

void append_general_registers(BoundedText& out, const mcontext_t& machine) {
  out.append("\nGeneral Registers From Machine Context:\n");
  constexpr size_t count =
      sizeof kGeneralRegisters / sizeof kGeneralRegisters[0];
  for (size_t i = 0; i < count; ++i) {
    const RegisterName& name = kGeneralRegisters[i];
    labelled(out, name.label, static_cast<uint64_t>(machine.gregs[name.index]),
             16);
    // The second test ends the last row when the count is odd: of 21 entries, the last has i = 20
    // and stands alone.
    bool line_ends = i % 2 == 1 || i + 1 == count;
    out.append(line_ends ? "\n" : "  ");
  }
  out.append("\n");
}

struct FloatHeadings {
  const char* control;
  const char* stack;
  const char* xmm;
};

void append_float_control(BoundedText& out, const _libc_fpstate& state) {
  labelled(out, "CWD:", state.cwd, 8);
  out.append("  ");
  labelled(out, "SWD:", state.swd, 8);
  out.append("  ");
  labelled(out, "FTW:", state.ftw, 8);
  out.append("  ");
  labelled(out, "FOP:", state.fop, 8);
  out.append("\n");
  labelled(out, "RIP:", state.rip, 16);
  out.append("  ");
  labelled(out, "RDP:", state.rdp, 16);
  out.append("\n");
  labelled(out, "MXCSR:", state.mxcsr, 8);
  out.append("  ");
  labelled(out, "MXCSR MASK:", state.mxcr_mask, 8, 12);
  out.append("\n");
}

void append_register_stack(BoundedText& out, const _libc_fpstate& state) {
  // The heading columns of 9, 8, 2 and 16 match the rows below: a blank and 8 for the index, 4
  // blanks and 4 exponent digits, 2 blanks, then 4 words of 4 digits.
  out.append_field("ST", 9, true);
  out.append_field("EXPONENT", 8, true);
  out.append("  ");
  out.append_field("SIGNIFICAND", 16, false);
  out.append("\n");
  out.append_field("--", 9, true);
  out.append_field("--------", 8, true);
  out.append("  ");
  out.append_field("----------------", 16, false);
  out.append("\n");
  for (int i = 0; i < 8; ++i) {
    const _libc_fpxreg& reg = state._st[i];
    char index[2] = {static_cast<char>('0' + i), '\0'};
    out.append(" ");
    out.append_field(index, 8, true);
    out.append("    ");
    out.append_hex(reg.exponent, 4, true);
    out.append("  ");
    // The words are stored lowest first; going down from 3 prints the significand as one 16-digit
    // number, 8000000000000000 for the value 1.0.
    for (int word = 3; word >= 0; --word) {
      out.append_hex(reg.significand[word], 4, true);
    }
    out.append("\n");
  }
}

void append_xmm_registers(BoundedText& out, const _libc_fpstate& state) {
  // 45 is the width of a row: 4 for " XMM", 2 for the index, 4 blanks, 32 digits and 3 blanks
  // between the words.
  out.append_char('-', 45);
  out.append("\n");
  for (int i = 0; i < 16; ++i) {
    // Room for two digits and the NUL, which is enough because i stops at 15.
    char index[3];
    format_decimal(static_cast<uint64_t>(i), index);
    out.append(" XMM");
    out.append_field(index, 2, true);
    out.append("    ");
    for (int word = 3; word >= 0; --word) {
      out.append_hex(state._xmm[i].element[word], 8, true);
      out.append(word == 0 ? "\n" : " ");
    }
  }
}

void append_float_state(BoundedText& out, const _libc_fpstate& state,
                        const FloatHeadings& headings) {
  out.append(headings.control);
  append_float_control(out, state);
  out.append("\n");
  out.append(headings.stack);
  append_register_stack(out, state);
  out.append("\n");
  out.append(headings.xmm);
  append_xmm_registers(out, state);
}

constexpr FloatHeadings kMachineHeadings = {
    "Floating Point Control Registers From Machine Context:\n",
    "Floating Point Register Stack From Machine Context:\n",
    "Floating Point XMM Registers From Machine Context:\n"};
constexpr FloatHeadings kInMemoryHeadings = {
    "\n\nIn-Memory Floating Point Control Registers:\n",
    "In-Memory Floating Point Register Stack:\n",
    "In-Memory Floating Point XMM Registers:\n"};

}  // namespace

void append_context_dump(BoundedText& out, const ucontext_t& context) {
  out.append("\nHex Dump of User Context at Exception:\n\n");
  append_stack(out, context.uc_stack);
  append_general_registers(out, context.uc_mcontext);
  if (context.uc_mcontext.fpregs != nullptr) {
    append_float_state(out, *context.uc_mcontext.fpregs, kMachineHeadings);
  }
  append_float_state(out, context.__fpregs_mem, kInMemoryHeadings);
  out.append("\nAdditional User Context:\n");
  labelled(out, "UC_FLAGS:", context.uc_flags, 16, 11);
  out.append("\n");
  labelled(out, "UC_LINK:", reinterpret_cast<uintptr_t>(context.uc_link), 16);
  out.append("\n");
}

}  // namespace collect
