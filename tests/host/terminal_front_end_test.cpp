// The terminal front end on a pseudo-terminal. The test plays the terminal:
// a peer thread reads what the front end sends into a fake terminal and
// answers its queries (cursor position, device attributes, and the kitty
// keyboard query when the peer plays a kitty-capable terminal); the test
// types keys into the master side. Crashes and SIGTERM run in a child
// process on the same pseudo-terminal, so the parent can look at the modes
// after the child has died.
#include "runtime/host/terminal/terminal_front_end.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "fake_terminal.h"
#include "host_program.h"
#include "runtime/console.h"
#include "runtime/statement.h"

namespace {

using test_support::echo_dialogue;
using test_support::FakeCell;
using test_support::FakeTerminal;
using test_support::run_on_host;

enum class KeyboardProtocol : bool { absent, answered };
// Which images the peer's terminal says it shows: the kitty graphics
// query answered with OK (or with an error: refused), or sixel in its
// device attributes.
enum class Images : uint8_t { none, kitty, kitty_refused, sixel };

class TerminalPeer {
 public:
  TerminalPeer(int rows, int columns, KeyboardProtocol protocol = KeyboardProtocol::absent,
               Images images = Images::none)
      : fake_(rows, columns), protocol_(protocol), images_(images) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    tcgetattr(slave_, &modes_at_start_);
  }
  ~TerminalPeer() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    close(slave_);
    close(master_);
  }

  int slave() const { return slave_; }
  // The terminal changes size: a blank screen of the new size (what the
  // terminal shows after a resize is its own business), then SIGWINCH.
  void resize(int rows, int columns) {
    {
      std::lock_guard guard(lock_);
      fake_ = FakeTerminal(rows, columns);
      winsize size{};
      size.ws_row = static_cast<unsigned short>(rows);
      size.ws_col = static_cast<unsigned short>(columns);
      ioctl(master_, TIOCSWINSZ, &size);
    }
  }
  // Someone else writes on the terminal (the shell, while the program is stopped).
  void scribble(int row, std::string_view text) {
    std::lock_guard guard(lock_);
    fake_.put_text(row, text);
  }
  int master() const { return master_; }
  // Sets what the shell left: text on rows above, the cursor at `row`.
  void shell_left(int row, std::vector<std::string> lines) {
    for (size_t i = 0; i < lines.size(); ++i) fake_.put_text(static_cast<int>(i), lines[i]);
    fake_.set_cursor(row, 0);
  }
  void start() {
    reader_ = std::thread([this] { read_loop(); });
  }
  void type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Looks at the fake terminal under the peer's lock.
  template <class Look>
  auto look(Look&& look_at) {
    std::lock_guard guard(lock_);
    return look_at(static_cast<const FakeTerminal&>(fake_));
  }
  // Waits up to ten seconds (a loaded machine) for `ready` to hold of the fake terminal.
  bool wait_for(std::function<bool(const FakeTerminal&)> ready) {
    for (int i = 0; i < 1000; ++i) {
      if (look(ready)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool modes_as_at_start() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_iflag == modes_at_start_.c_iflag && now.c_oflag == modes_at_start_.c_oflag &&
           now.c_lflag == modes_at_start_.c_lflag && now.c_cflag == modes_at_start_.c_cflag &&
           std::memcmp(now.c_cc, modes_at_start_.c_cc, sizeof now.c_cc) == 0;
  }

 private:
  void read_loop() {
    char bytes[4096];
    while (!stop_) {
      pollfd readable{master_, POLLIN, 0};
      if (poll(&readable, 1, 10) <= 0) continue;
      const ssize_t count = read(master_, bytes, sizeof bytes);
      if (count <= 0) continue;
      std::string answers;
      {
        std::lock_guard guard(lock_);
        fake_.feed(std::string_view(bytes, static_cast<size_t>(count)));
        for (; answered_cursor_ < fake_.cursor_queries; ++answered_cursor_)
          answers += "\x1b[" + std::to_string(fake_.cursor_row + 1) + ";" + std::to_string(fake_.cursor_column + 1) + "R";
        for (; answered_keyboard_ < fake_.keyboard_queries; ++answered_keyboard_)
          if (protocol_ == KeyboardProtocol::answered) answers += "\x1b[?0u";
        // The kitty graphics query is the first APC string, before the device attributes query.
        if ((images_ == Images::kitty || images_ == Images::kitty_refused) && !answered_graphics_ &&
            fake_.kitty_strings > 0) {
          answers += images_ == Images::kitty ? "\x1b_Gi=31;OK\x1b\\" : "\x1b_Gi=31;ENOTSUPPORTED:no images\x1b\\";
          answered_graphics_ = true;
        }
        for (; answered_attributes_ < fake_.attribute_queries; ++answered_attributes_)
          answers += images_ == Images::sixel ? "\x1b[?63;1;2;4;22c" : "\x1b[?62;22c";
      }
      if (!answers.empty()) type(answers);
    }
  }

  FakeTerminal fake_;
  KeyboardProtocol protocol_;
  Images images_;
  bool answered_graphics_ = false;
  int master_ = -1;
  int slave_ = -1;
  termios modes_at_start_{};
  std::mutex lock_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  int answered_cursor_ = 0;
  int answered_keyboard_ = 0;
  int answered_attributes_ = 0;
};

// Runs `body` through a terminal front end on the peer's terminal, in a
// thread, once the peer's own thread is started.
class ProgramThread {
 public:
  ProgramThread(TerminalPeer& peer, std::function<void()> body) : peer_(peer), front_end_(peer.slave(), peer.slave()) {
    peer_.start();
    thread_ = std::thread([this, body = std::move(body)] { status_ = run_on_host(front_end_, body); });
  }
  // A test that failed half-way ends the program with Ctrl+C.
  ~ProgramThread() {
    if (!thread_.joinable()) return;
    peer_.type("\x03");
    thread_.join();
  }
  int join() {
    thread_.join();
    return status_;
  }

 private:
  TerminalPeer& peer_;
  host::TerminalFrontEnd front_end_;
  std::thread thread_;
  int status_ = -1;
};

// waitpid with `options`, giving up (and killing the child) after ten
// seconds, so that a child that never stops fails the test instead of hanging it.
pid_t wait_for_child(pid_t child, int& status, int options) {
  for (int i = 0; i < 1000; ++i) {
    const pid_t waited = waitpid(child, &status, options | WNOHANG);
    if (waited != 0) return waited;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return 0;
}

// Forks a child that does `prepare` and then runs `body` through a terminal
// front end on the peer's terminal; then starts the peer's thread, after the
// fork, so that the child inherits no lock the thread holds.
pid_t start_child_program(TerminalPeer& peer, const std::function<void()>& prepare,
                          const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    prepare();
    host::TerminalFrontEnd front_end(peer.slave(), peer.slave());
    run_on_host(front_end, body);
    std::_Exit(0);
  }
  peer.start();
  return child;
}

auto row_is(int row, std::string text) {
  return [row, text](const FakeTerminal& fake) { return fake.row_text(row) == text; };
}

TEST(TerminalFrontEnd, RefusesATerminalTooNarrowOrTooShortAndChangesNothing) {
  struct Case {
    int rows, columns;
    const char* message;
  };
  for (const Case& c : {Case{20, 60, "needs a terminal of at least 80 x 14, this one is 60 x 20"},
                        Case{13, 80, "needs a terminal of at least 80 x 14, this one is 80 x 13"}}) {
    TerminalPeer peer(c.rows, c.columns);
    host::HostMachine machine(std::make_unique<virt::VirtualDos>(), host::make_host_speaker());
    host::TerminalFrontEnd front_end(peer.slave(), peer.slave());
    EXPECT_EQ(front_end.open(machine), c.message);
    EXPECT_TRUE(peer.modes_as_at_start()) << c.message;
    pollfd readable{peer.master(), POLLIN, 0};
    EXPECT_EQ(poll(&readable, 1, 50), 0) << "nothing was sent to the terminal: " << c.message;
  }
}

TEST(TerminalFrontEnd, WritesOnFromTheShellsLineAndGivesTheTerminalBack) {
  TerminalPeer peer(25, 80);
  peer.shell_left(2, {"$ cd demo", "$ primelookup"});
  ProgramThread program(peer, echo_dialogue);
  ASSERT_TRUE(peer.wait_for(row_is(2, "Ref.  Number")));
  EXPECT_FALSE(peer.modes_as_at_start()) << "raw while the program runs";
  peer.type("12\r");
  ASSERT_TRUE(peer.wait_for(row_is(4, "Ref.  Number")));
  peer.type("\r");
  EXPECT_EQ(program.join(), 0);
  ASSERT_TRUE(peer.wait_for([](const FakeTerminal& fake) { return fake.cursor_row == 6; }));
  peer.look([](const FakeTerminal& fake) {
    EXPECT_EQ(fake.row_text(0), "$ cd demo");
    EXPECT_EQ(fake.row_text(1), "$ primelookup");
    EXPECT_EQ(fake.row_text(2), "Ref.  Number  12");
    EXPECT_EQ(fake.row_text(3), "got 12");
    EXPECT_EQ(fake.row_text(5), "got 0");
    EXPECT_EQ(fake.cursor_column, 0);
    EXPECT_TRUE(fake.cursor_visible);
    EXPECT_EQ(fake.stray_controls, 0);
    return 0;
  });
  EXPECT_TRUE(peer.modes_as_at_start());
}

TEST(TerminalFrontEnd, CtrlCEndsAWaitingProgramAtOnce) {
  TerminalPeer peer(25, 80);
  ProgramThread program(peer, echo_dialogue);
  ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number")));
  peer.type("1\x03");
  EXPECT_EQ(program.join(), 0);
  EXPECT_TRUE(peer.modes_as_at_start());
}

TEST(TerminalFrontEnd, ALoneEscIsTheEscKeyAfterAShortWait) {
  TerminalPeer peer(25, 80);
  ProgramThread program(peer, echo_dialogue);
  ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number")));
  peer.type("12");
  ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number  12")));
  peer.type("\x1b");
  ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number")));
  peer.type("5\r\r");
  EXPECT_EQ(program.join(), 0);
  EXPECT_TRUE(peer.wait_for(row_is(1, "got 5"))) << "the last frame reaches the terminal after the program ends";
}

TEST(TerminalFrontEnd, APastedBurstOfKeysIsAnsweredWhole) {
  // Far more keys in one read than the 16-key BIOS buffer holds.
  TerminalPeer peer(25, 80);
  ProgramThread program(peer, echo_dialogue);
  ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number")));
  std::string burst;
  for (int k = 10; k <= 110; k += 10) burst += std::to_string(k) + "\r";
  peer.type(burst + "0\r");
  ASSERT_TRUE(peer.wait_for(row_is(23, "got 0")));
  EXPECT_EQ(program.join(), 0);
  peer.look([](const FakeTerminal& fake) {
    for (int k = 10, row = 0; k <= 110; k += 10, row += 2) {
      EXPECT_EQ(fake.row_text(row), "Ref.  Number  " + std::to_string(k));
      EXPECT_EQ(fake.row_text(row + 1), "got " + std::to_string(k));
    }
    return 0;
  });
}

TEST(TerminalFrontEnd, UsesTheKittyProtocolWhereTheTerminalAnswersAndPopsItAtTheEnd) {
  TerminalPeer peer(25, 80, KeyboardProtocol::answered);
  ProgramThread program(peer, echo_dialogue);
  ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number")));
  EXPECT_EQ(peer.look([](const FakeTerminal& fake) { return fake.keyboard_stack; }), std::vector<int>{25});
  peer.type("\x1b[52;;52u\x1b[50;;50u\x1b[27u\x1b[55;;55u\x1b[13u\x1b[13u");  // 4 2 Esc 7 Enter Enter
  EXPECT_EQ(program.join(), 0);
  ASSERT_TRUE(peer.wait_for([](const FakeTerminal& fake) { return fake.keyboard_stack.empty(); }));
  EXPECT_TRUE(peer.wait_for(row_is(1, "got 7")));
  EXPECT_TRUE(peer.modes_as_at_start());
}

TEST(TerminalFrontEnd, TheLastWriteBeforeALongComputationIsDrawnDuringIt) {
  TerminalPeer peer(25, 80);
  static std::atomic<bool> drawn{false}, computed{false};
  drawn = computed = false;
  ProgramThread program(peer, [] {
    rt::clear_screen();
    rt::print_text("first");
    rt::print_text("second");  // within one frame of the first: owed
    // A loop of statements that never poll or write, like a trial division.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (!drawn && std::chrono::steady_clock::now() < give_up) AT {}
    computed = true;
  });
  EXPECT_TRUE(peer.wait_for(row_is(0, "firstsecond")));
  EXPECT_FALSE(computed) << "drawn only when the computation was over";
  drawn = true;
  EXPECT_EQ(program.join(), 0);
}

TEST(TerminalFrontEnd, ACrashRestoresTheTerminalAndStillEndsAsACrash) {
  // A signal raised by the program, one sent from outside while it waits
  // for a key, and one the process ignored before the start, which stays
  // ignored.
  struct Case {
    const char* name;
    int ignored_before;  // 0: none
    int raised;          // 0: none
    int sent;            // 0: none
    int end_signal;      // 0: an ordinary end with status 0
  };
  for (const Case& c : {Case{"raised SIGSEGV", 0, SIGSEGV, 0, SIGSEGV}, Case{"sent SIGQUIT", 0, 0, SIGQUIT, SIGQUIT},
                        Case{"ignored SIGXFSZ", SIGXFSZ, SIGXFSZ, 0, 0}}) {
    TerminalPeer peer(25, 80);
    const pid_t child = start_child_program(
        peer,
        [c] {
          const struct rlimit no_core {0, 0};
          setrlimit(RLIMIT_CORE, &no_core);
          if (c.ignored_before) signal(c.ignored_before, SIG_IGN);
        },
        [c] {
          rt::print_text("about to crash");
          rt::end_line();
          if (c.raised) std::raise(c.raised);
          if (c.sent) echo_dialogue();
        });
    if (c.sent) {
      EXPECT_TRUE(peer.wait_for(row_is(1, "Ref.  Number"))) << c.name;
      kill(child, c.sent);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child) << c.name;
    if (c.end_signal) {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
      EXPECT_EQ(WTERMSIG(status), c.end_signal) << c.name;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << c.name;
      EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    }
    EXPECT_TRUE(peer.modes_as_at_start()) << c.name;
    EXPECT_TRUE(peer.wait_for([](const FakeTerminal& fake) { return fake.cursor_visible; })) << c.name;
  }
}

TEST(TerminalFrontEnd, SigtermEndsInOrderRestoresAndEndsByTheSignal) {
  TerminalPeer peer(25, 80);
  peer.shell_left(24, {});
  const pid_t child = start_child_program(peer, [] {}, echo_dialogue);
  ASSERT_TRUE(peer.wait_for(row_is(24, "Ref.  Number")));
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(peer.modes_as_at_start());
  EXPECT_TRUE(peer.wait_for([](const FakeTerminal& fake) { return fake.cursor_row == 24 && fake.cursor_column == 0; }))
      << "the shell's prompt comes on a fresh line";
  EXPECT_TRUE(peer.look(row_is(23, "Ref.  Number")));
}

TEST(TerminalFrontEnd, RunsInA24RowTerminalOnItsBottomRows) {
  TerminalPeer peer(24, 80);
  peer.shell_left(23, {});
  ProgramThread program(peer, echo_dialogue);
  ASSERT_TRUE(peer.wait_for(row_is(23, "Ref.  Number")));
  peer.type("12\r");
  ASSERT_TRUE(peer.wait_for(row_is(23, "Ref.  Number")));
  peer.type("\r");
  EXPECT_EQ(program.join(), 0);
  ASSERT_TRUE(peer.wait_for([](const FakeTerminal& fake) { return fake.cursor_row == 23 && fake.row_text(22) == "got 0"; }));
  peer.look([](const FakeTerminal& fake) {
    EXPECT_EQ(fake.row_text(19), "Ref.  Number  12");
    EXPECT_EQ(fake.row_text(20), "got 12");
    EXPECT_EQ(fake.row_text(22), "got 0");
    EXPECT_EQ(fake.cursor_row, 23);
    return 0;
  });
  EXPECT_TRUE(peer.modes_as_at_start());
}

TEST(TerminalFrontEnd, AResizeWhileTheProgramWaitsIsDrawnAtOnce) {
  TerminalPeer peer(25, 80);
  ProgramThread program(peer, echo_dialogue);
  ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number")));
  peer.type("4");
  ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number  4")));
  peer.resize(20, 100);
  kill(getpid(), SIGWINCH);
  EXPECT_TRUE(peer.wait_for(row_is(0, "Ref.  Number  4"))) << "drawn again with no key typed";
  EXPECT_TRUE(peer.look([](const FakeTerminal& fake) { return fake.cell(5, 0).background == host::ega_rgb(0); }));
  peer.type("\r\r");
  EXPECT_EQ(program.join(), 0);
}

TEST(TerminalFrontEnd, CtrlZTypedWhereStoppingIsIgnoredDoesNothing) {
  signal(SIGTSTP, SIG_IGN);
  TerminalPeer peer(25, 80);
  ProgramThread program(peer, echo_dialogue);
  ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number")));
  peer.type("\x1a" "5\r\r");
  EXPECT_EQ(program.join(), 0);
  EXPECT_TRUE(peer.wait_for(row_is(0, "Ref.  Number  5"))) << "no character 1Ah typed";
  signal(SIGTSTP, SIG_DFL);
}

TEST(TerminalFrontEnd, StopsGivingTheTerminalBackAndRedrawsWhenItGoesOn) {
  enum class Stop : uint8_t { key, kitty_key, sigtstp, sigstop };
  struct Case {
    const char* name;
    Stop stop;
  };
  for (const Case& c : {Case{"Ctrl+Z", Stop::key}, Case{"Ctrl+Z in the kitty protocol", Stop::kitty_key},
                        Case{"SIGTSTP", Stop::sigtstp}, Case{"SIGSTOP", Stop::sigstop}}) {
    TerminalPeer peer(25, 80, c.stop == Stop::kitty_key ? KeyboardProtocol::answered : KeyboardProtocol::absent);
    // Ctrl+Z stops the process group: the child's own.
    const pid_t child = start_child_program(peer, [] { setpgid(0, 0); }, echo_dialogue);
    ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number"))) << c.name;
    peer.type(c.stop == Stop::kitty_key ? "\x1b[49;;49u" : "1");
    ASSERT_TRUE(peer.wait_for(row_is(0, "Ref.  Number  1"))) << c.name;
    switch (c.stop) {
      case Stop::key: peer.type("\x1a"); break;
      case Stop::kitty_key: peer.type("\x1b[122;5u"); break;
      case Stop::sigtstp: kill(child, SIGTSTP); break;
      case Stop::sigstop: kill(child, SIGSTOP); break;
    }
    int status = 0;
    ASSERT_EQ(wait_for_child(child, status, WUNTRACED), child) << c.name << ": not stopped";
    ASSERT_TRUE(WIFSTOPPED(status)) << c.name;
    if (c.stop != Stop::sigstop) {
      EXPECT_TRUE(peer.modes_as_at_start()) << c.name << ": the shell gets its modes while stopped";
      EXPECT_TRUE(peer.wait_for([](const FakeTerminal& fake) {
        return fake.cursor_visible && fake.cursor_row == 1 && fake.keyboard_stack.empty();
      })) << c.name;
    }
    peer.scribble(1, "[1]+  Stopped");
    kill(child, SIGCONT);
    EXPECT_TRUE(peer.wait_for(row_is(1, ""))) << c.name << ": the whole screen is drawn again";
    EXPECT_TRUE(peer.wait_for([](const FakeTerminal& fake) { return fake.cursor_row == 0; })) << c.name;
    EXPECT_FALSE(peer.modes_as_at_start()) << c.name << ": raw again";
    peer.type(c.stop == Stop::kitty_key ? "\x1b[50;;50u\x1b[13u" : "2\r");
    EXPECT_TRUE(peer.wait_for(row_is(1, "got 12"))) << c.name << ": Enter is Enter, each key echoed once";
    peer.type(c.stop == Stop::kitty_key ? "\x1b[13u" : "\r");
    ASSERT_EQ(wait_for_child(child, status, 0), child) << c.name;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    EXPECT_TRUE(peer.modes_as_at_start()) << c.name;
    EXPECT_TRUE(peer.wait_for([](const FakeTerminal& fake) { return fake.keyboard_stack.empty(); })) << c.name;
  }
}

// A graphics screen: the axis along the bottom, a bar, a text row, drawn
// and shown; the end of the program sets the text mode again.
void graphics_screen_program() {
  pc::Video& video = rt::machine().video();
  video.set_mode(pc::mode_ega_640x350);
  for (int x = 0; x < pc::graphics_width; ++x) video.set_pixel(x, 349, 15);
  for (int y = 200; y < 349; ++y) video.set_pixel(20, y, 14);
  rt::set_cursor(12, 30);
  rt::print_text("Maximum distance =");
  video.present(pc::Display::Urgency::waiting);
}

TEST(TerminalFrontEnd, TheGraphicsScreenIsDrawnTheWayTheTerminalAnswersAndStaysAboveTheTextScreen) {
  struct Case {
    Images images;
    const char* forced;  // PRIMES_GRAPHICS
    int kitty_strings;   // the query, then the frames (-1: at least two)
    bool sixel;
    bool symbols;
  };
  for (const Case& c : {Case{Images::none, nullptr, 1, false, true}, Case{Images::kitty, nullptr, -1, false, false},
                        Case{Images::sixel, nullptr, 1, true, false}, Case{Images::kitty, "symbols", 1, false, true},
                        Case{Images::none, "sixel", 1, true, false}, Case{Images::kitty_refused, nullptr, 1, false, true}}) {
    SCOPED_TRACE(static_cast<int>(c.images));
    if (c.forced) setenv("PRIMES_GRAPHICS", c.forced, 1);
    // 50 rows: the picture on the top 25, the text screen below it.
    TerminalPeer peer(50, 80, KeyboardProtocol::absent, c.images);
    ProgramThread program(peer, graphics_screen_program);
    EXPECT_EQ(program.join(), 0);
    unsetenv("PRIMES_GRAPHICS");
    ASSERT_TRUE(peer.wait_for([](const FakeTerminal& fake) { return fake.cursor_row == 25 && fake.cursor_visible; }))
        << peer.look([](const FakeTerminal& fake) { return fake.cursor_row; });
    peer.look([&c](const FakeTerminal& fake) {
      if (c.kitty_strings < 0)
        EXPECT_GE(fake.kitty_strings, 2);
      else
        EXPECT_EQ(fake.kitty_strings, c.kitty_strings);
      EXPECT_EQ(fake.sixel_strings > 0, c.sixel);
      if (c.symbols) {
        EXPECT_EQ(fake.row_text(11).substr(29), "Maximum distance =");
        EXPECT_EQ(fake.cell(24, 70).glyph, U'\u2584') << "the axis: lower halves";
        EXPECT_EQ(fake.cell(20, 2).glyph, U'\u2590') << "the bar at pixel 20: a right half";
      } else {
        EXPECT_EQ(fake.row_text(11), "") << "the picture is an image";
      }
      EXPECT_EQ(fake.stray_controls, 0);
      return 0;
    });
    EXPECT_TRUE(peer.modes_as_at_start());
  }
}

}  // namespace
