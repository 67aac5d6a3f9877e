/*
 * Prints the signal number, the siginfo and the machine context as text on a stdio stream, naming
 * fields by the C path that reaches them. write_exception_dump starts with the raw pointers and
 * then follows only those that are not null. The context part goes from flags, link and stack to
 * the general registers and ends with the floating-point state, printed by one routine for both
 * places where it is kept.
 */
#include "runtime/exception_dump.h"

#include <cstdint>

namespace collect {
namespace {

// The cast gives the type that %lx expects; with %16.16lx a null pointer prints as 16 zeros.
unsigned long as_hex(const void* pointer) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
}

// si_addr is printed for every signal but holds an address only for faults such as SIGSEGV; for
// others the same union bytes may carry other members.
void write_siginfo(std::FILE* stream, const siginfo_t& info) {
  std::fprintf(stream, "\nDump of siginfo struct:\n\n");
  std::fprintf(stream,
               "p_siginfo->si_signo = %d\np_siginfo->si_errno = %d\n"
               "p_siginfo->si_code  = %d\n"
               "p_siginfo->_sifields._sigfault.si_addr = %16.16lx\n",
               info.si_signo, info.si_errno, info.si_code,
               as_hex(info.si_addr));
}

struct RegisterName {
  const char* name;
  int index;
};

// Rows are printed in this order. The name is printed as text while the index picks the gregs
// slot, so the two must agree.
constexpr RegisterName kRegisters[] = {
    {"REG_R8", REG_R8},         {"REG_R9", REG_R9},
    {"REG_R10", REG_R10},       {"REG_R11", REG_R11},
    {"REG_R12", REG_R12},       {"REG_R13", REG_R13},
    {"REG_R14", REG_R14},       {"REG_R15", REG_R15},
    {"REG_RDI", REG_RDI},       {"REG_RSI", REG_RSI},
    {"REG_RBP", REG_RBP},       {"REG_RBX", REG_RBX},
    {"REG_RDX", REG_RDX},       {"REG_RAX", REG_RAX},
    {"REG_RCX", REG_RCX},       {"REG_RSP", REG_RSP},
    {"REG_RIP", REG_RIP},       {"REG_EFL", REG_EFL},
    {"REG_CSGSFS", REG_CSGSFS}, {"REG_ERR", REG_ERR},
    {"REG_TRAPNO", REG_TRAPNO}, {"REG_OLDMASK", REG_OLDMASK},
    {"REG_CR2", REG_CR2},
};

// `path` is the field path up to the state, e.g. "uc_mcontext.fpregs->".
void write_float_state(std::FILE* stream, const char* path,
                       const _libc_fpstate& state) {
  // With the path "__fpregs_mem." this prints "p_ctx->__fpregs_mem.cwd = 037f" for a control word
  // of 0x37F.
  std::fprintf(stream, "p_ctx->%scwd = %4.4x\n", path, state.cwd);
  std::fprintf(stream, "p_ctx->%sswd = %4.4x\n", path, state.swd);
  std::fprintf(stream, "p_ctx->%sftw = %4.4x\n", path, state.ftw);
  std::fprintf(stream, "p_ctx->%sfop = %4.4x\n", path, state.fop);
  std::fprintf(stream, "p_ctx->%srip = %16.16lx\n", path,
               static_cast<unsigned long>(state.rip));
  std::fprintf(stream, "p_ctx->%srdp = %16.16lx\n", path,
               static_cast<unsigned long>(state.rdp));
  std::fprintf(stream, "p_ctx->%smxcsr = %8.8x\n", path, state.mxcsr);
  std::fprintf(stream, "p_ctx->%smxcr_mask = %8.8x\n", path, state.mxcr_mask);
  for (int i = 0; i < 8; ++i) {
    const _libc_fpxreg& reg = state._st[i];
    // Each 16-bit word gets its own line, lowest first, so the significand reads from the last
    // line up.
    for (int word = 0; word < 4; ++word) {
      std::fprintf(stream, "p_ctx->%s_st[%d].significand[%d] = %4.4x\n", path,
                   i, word, reg.significand[word]);
    }
    std::fprintf(stream, "p_ctx->%s_st[%d].exponent = %4.4x\n", path, i,
                 reg.exponent);
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t* element = state._xmm[i].element;
    // Element 0, the lowest 32 bits, comes first: a low double of 1.0 begins 000000003ff00000.
    std::fprintf(stream, "p_ctx->%s_xmm[%d] = %8.8x%8.8x%8.8x%8.8X\n", path, i,
                 element[0], element[1], element[2], element[3]);
  }
}

void write_context(std::FILE* stream, const ucontext_t& context) {
  std::fprintf(stream, "\nDump of ucontext struct:\n\n");
  std::fprintf(stream, "p_ctx->uc_flags = %16.16lx\n", context.uc_flags);
  std::fprintf(stream, "p_ctx->uc_link = %16.16lx\n", as_hex(context.uc_link));
  std::fprintf(stream, "p_ctx->uc_stack.ss_sp = %16.16lx\n",
               as_hex(context.uc_stack.ss_sp));
  std::fprintf(stream, "p_ctx->uc_stack.ss_flags = %8.8x\n",
               static_cast<unsigned>(context.uc_stack.ss_flags));
  std::fprintf(stream, "p_ctx->uc_stack.ss_size = %lu\n",
               static_cast<unsigned long>(context.uc_stack.ss_size));
  for (const RegisterName& reg : kRegisters) {
    std::fprintf(
        stream, "p_ctx->uc_mcontext.gregs[%s] = %16.16lx\n", reg.name,
        static_cast<unsigned long>(context.uc_mcontext.gregs[reg.index]));
  }
  if (context.uc_mcontext.fpregs != nullptr) {
    write_float_state(stream, "uc_mcontext.fpregs->",
                      *context.uc_mcontext.fpregs);
  }
  write_float_state(stream, "__fpregs_mem.", context.__fpregs_mem);
}

}  // namespace

void write_exception_dump(std::FILE* stream, int signal_number,
                          const siginfo_t* info, const ucontext_t* context) {
  std::fprintf(stream, "signum = %d, p_siginfo = %16.16lx, p_ctx = %16.16lx.\n",
               signal_number, as_hex(info), as_hex(context));
  if (info != nullptr) write_siginfo(stream, *info);
  if (context != nullptr) write_context(stream, *context);
  // Pushes the text out of the stdio buffer, so it is not lost if the process then ends without
  // closing the stream.
  std::fflush(stream);
}

}  // namespace collect
