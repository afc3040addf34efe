// The signal relay's dispositions: the signals it relays are caught while it
// lives and given back afterwards, except those the caller left ignored
// (nohup, a background job), which stay ignored throughout.
#include "runtime/host/signal_relay.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The handler `signal` has now.
void (*disposition(int signal))(int) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler;
}

// Sets `signal` to `handler`; gives the old disposition back at the end.
class Disposition {
 public:
  Disposition(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &saved_);
  }
  ~Disposition() { sigaction(signal_, &saved_, nullptr); }

 private:
  int signal_;
  struct sigaction saved_ {};
};

TEST(SignalRelay, CatchesTheSignalsItRelaysAndGivesThemBack) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) {
    const Disposition start(signal, SIG_DFL);
    {
      const host::SignalRelay relay(host::SignalRelay::WindowChanges::relayed);
      EXPECT_NE(disposition(signal), SIG_DFL) << strsignal(signal);
      EXPECT_NE(disposition(signal), SIG_IGN) << strsignal(signal);
    }
    EXPECT_EQ(disposition(signal), SIG_DFL) << strsignal(signal);
  }
}

TEST(SignalRelay, LeavesASignalTheCallerIgnoredIgnored) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const Disposition start(signal, SIG_IGN);
    {
      const host::SignalRelay relay(host::SignalRelay::WindowChanges::relayed);
      EXPECT_EQ(disposition(signal), SIG_IGN) << strsignal(signal);
    }
    EXPECT_EQ(disposition(signal), SIG_IGN) << strsignal(signal);
  }
}

}  // namespace
