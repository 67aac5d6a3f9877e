// The exception dump written for FOR_DUMP_EXCEPTION_INFO, on known values.
#include "runtime/exception_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace collect {
namespace {

// Renders the exception dump to a string and checks it against known values. The writer needs a
// FILE*, so the text goes through a temporary file and is read back whole. The tests feed it a
// record with chosen register and floating-point values, then compare the opening text, the
// sequence of field paths or selected complete lines. One generator supplies the expected paths
// for both copies of the floating-point state, so the two must list the same fields in the same
// order.
std::string dump(int signal_number, const siginfo_t* info,
                 const ucontext_t* context) {
  std::FILE* file = std::tmpfile();
  write_exception_dump(file, signal_number, info, context);
  std::string text;
  // A stream open for update must be repositioned or flushed between writing and reading; this
  // also returns to the first byte.
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, n);
  std::fclose(file);
  return text;
}

// Sixteen digits and the terminator fill the array exactly: 0x401000 becomes 0000000000401000, and
// null becomes sixteen zeros.
std::string hex16(const void* pointer) {
  char text[17];
  std::snprintf(
      text, sizeof text, "%016lx",
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

// The field paths of the floating-point state, in their order.
std::vector<std::string> float_fields(const std::string& path) {
  std::vector<std::string> fields;
  for (const char* name :
       {"cwd", "swd", "ftw", "fop", "rip", "rdp", "mxcsr", "mxcr_mask"})
    fields.push_back(path + name);
  // Each register gives four significand words and an exponent, so the whole list has 8 + 8 * 5 +
  // 16 = 64 paths.
  for (int i = 0; i < 8; ++i) {
    std::string reg = path + "_st[" + std::to_string(i) + "].";
    for (int w = 0; w < 4; ++w)
      fields.push_back(reg + "significand[" + std::to_string(w) + "]");
    fields.push_back(reg + "exponent");
  }
  for (int i = 0; i < 16; ++i)
    fields.push_back(path + "_xmm[" + std::to_string(i) + "]");
  return fields;
}

std::vector<std::string> expected_context_fields(bool machine_state) {
  std::vector<std::string> fields = {"uc_flags", "uc_link", "uc_stack.ss_sp",
                                     "uc_stack.ss_flags", "uc_stack.ss_size"};
  for (const char* reg :
       {"R8",  "R9",  "R10",    "R11", "R12",    "R13",     "R14", "R15",
        "RDI", "RSI", "RBP",    "RBX", "RDX",    "RAX",     "RCX", "RSP",
        "RIP", "EFL", "CSGSFS", "ERR", "TRAPNO", "OLDMASK", "CR2"})
    fields.push_back(std::string("uc_mcontext.gregs[REG_") + reg + "]");
  if (machine_state) {
    for (auto& field : float_fields("uc_mcontext.fpregs->"))
      fields.push_back(field);
  }
  // This copy is embedded in the context itself, so its fields are expected whether or not the
  // fpregs pointer is set.
  for (auto& field : float_fields("__fpregs_mem.")) fields.push_back(field);
  return fields;
}

// The context points into this same object, so a copy would still refer to the state of the
// original. Whatever the constructor leaves unset is zero.
struct Known {
  siginfo_t info{};
  ucontext_t context{};
  _libc_fpstate state{};
  Known() {
    info.si_signo = 15;
    info.si_errno = 3;
    info.si_code = -6;
    context.uc_flags = 7;
    context.uc_stack.ss_size = 81920;
    context.uc_stack.ss_flags = 1;
    context.uc_mcontext.gregs[REG_RIP] = 0x401000;
    context.uc_mcontext.gregs[REG_TRAPNO] = 14;
    state.cwd = 0x37f;
    state.mxcsr = 0x1f80;
    state._st[7].exponent = 0xbeef;
    // Four different words make their order visible in the one line printed for the register. The
    // expected text has the last word in upper case, 0000000D.
    state._xmm[3].element[0] = 0xa;
    state._xmm[3].element[1] = 0xb;
    state._xmm[3].element[2] = 0xc;
    state._xmm[3].element[3] = 0xd;
    context.uc_mcontext.fpregs = &state;
  }
};

TEST(ExceptionDumpTest, HeadAndSignalInformation) {
  Known known;
  std::string text = dump(15, &known.info, &known.context);
  std::string head = "signum = 15, p_siginfo = " + hex16(&known.info) +
                     ", p_ctx = " + hex16(&known.context) +
                     ".\n\nDump of siginfo struct:\n\n"
                     "p_siginfo->si_signo = 15\np_siginfo->si_errno = 3\n"
                     "p_siginfo->si_code  = -6\n"
                     "p_siginfo->_sifields._sigfault.si_addr = ";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // prefix stops before the value of si_addr, which is not compared.
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_NE(text.find("\n\nDump of ucontext struct:\n\np_ctx->uc_flags = "
                      "0000000000000007\n"),
            std::string::npos);
}

TEST(ExceptionDumpTest, ContextFieldsInOrderWithTheirWidths) {
  Known known;
  std::string text = dump(15, &known.info, &known.context);
  std::vector<std::string> names;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "p_ctx->";
    size_t equals = line.find(" = ");
    if (line.rfind(prefix, 0) != 0 || equals == std::string::npos) continue;
    // For "p_ctx->uc_flags = 0000000000000007" the prefix is 7 characters and the separator is at
    // 15, leaving the 8 characters of uc_flags.
    names.push_back(line.substr(prefix.size(), equals - prefix.size()));
  }
  EXPECT_EQ(names, expected_context_fields(true));
  // The closing newline in each entry pins the full width of the value: cwd has four digits, mxcsr
  // eight, rip sixteen, while ss_size is decimal.
  for (const char* line : {
           "p_ctx->uc_stack.ss_flags = 00000001\n",
           "p_ctx->uc_stack.ss_size = 81920\n",
           "p_ctx->uc_mcontext.gregs[REG_RIP] = 0000000000401000\n",
           "p_ctx->uc_mcontext.gregs[REG_TRAPNO] = 000000000000000e\n",
           "p_ctx->uc_mcontext.fpregs->cwd = 037f\n",
           "p_ctx->uc_mcontext.fpregs->mxcsr = 00001f80\n",
           "p_ctx->uc_mcontext.fpregs->rip = 0000000000000000\n",
           "p_ctx->uc_mcontext.fpregs->_st[7].exponent = beef\n",
           // One line in two literals.
           // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
           "p_ctx->uc_mcontext.fpregs->_xmm[3] = "
           "0000000a0000000b0000000c0000000D\n",
           "p_ctx->__fpregs_mem.cwd = 0000\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST(ExceptionDumpTest, ContextWithoutFloatingPointStateSkipsIt) {
  Known known;
  known.context.uc_mcontext.fpregs = nullptr;
  std::string text = dump(11, &known.info, &known.context);
  EXPECT_EQ(text.find("fpregs->"), std::string::npos);
  // The last embedded register must still appear, which shows that the null pointer skips one
  // section and does not end the dump.
  EXPECT_NE(text.find("p_ctx->__fpregs_mem._xmm[15] = "), std::string::npos);
}

TEST(ExceptionDumpTest, NoInformationAndNoContextGiveTheHeadOnly) {
  EXPECT_EQ(dump(8, nullptr, nullptr),
            "signum = 8, p_siginfo = 0000000000000000, p_ctx = "
            "0000000000000000.\n");
}

}  // namespace
}  // namespace collect
