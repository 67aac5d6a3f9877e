// What the installation leaves in place in this process: the handler with
// its options for every caught signal, and the alternate stack.
#include <gtest/gtest.h>
#include <signal.h>

#include "runtime/signal_context.h"
#include "runtime/signals.h"

namespace collect {
namespace {

constexpr int kCaught[] = {SIGFPE,  SIGILL,  SIGSEGV, SIGABRT,
                           SIGTERM, SIGQUIT, SIGINT};

bool mask_is_empty(const sigset_t& mask) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&mask, sig) == 1) return false;
  }
  return true;
}

TEST(SignalInstallationTest, HandlerStackAndDisabling) {
  // Started with the defaults, whatever the test runner inherited.
  for (int sig : kCaught) signal(sig, SIG_DFL);
  install_signal_catching();
  for (int sig : kCaught) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(sig, nullptr, &action), 0);
    EXPECT_EQ(action.sa_sigaction, &signal_report) << sig;
    int wanted = SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER;
    EXPECT_EQ(action.sa_flags & wanted, wanted) << sig;
    EXPECT_TRUE(mask_is_empty(action.sa_mask)) << sig;
  }
  stack_t stack{};
  ASSERT_EQ(sigaltstack(nullptr, &stack), 0);
  EXPECT_EQ(stack.ss_flags, 0);
  EXPECT_EQ(stack.ss_size, kAlternateSignalStackSize);
  EXPECT_EQ(kAlternateSignalStackSize, 81920u);
  // Outside a report the slot refers to nothing.
  EXPECT_EQ(current_signal_context(), nullptr);

  // A second installation changes nothing, even for a signal reset since.
  signal(SIGTERM, SIG_DFL);
  install_signal_catching();
  struct sigaction terminate {};
  sigaction(SIGTERM, nullptr, &terminate);
  EXPECT_EQ(terminate.sa_handler, SIG_DFL);

  disable_alternate_signal_stack();
  ASSERT_EQ(sigaltstack(nullptr, &stack), 0);
  EXPECT_EQ(stack.ss_flags, SS_DISABLE);
  for (int sig : kCaught) signal(sig, SIG_DFL);
}

}  // namespace
}  // namespace collect
