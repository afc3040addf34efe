// The stream front end over pipes: a small dialogue program run on the host
// machine, with stdin's bytes as its keys and the lines on "stdout" read
// back. Also the signals: SIGINT is Ctrl+Break, SIGTERM an orderly end by
// the same signal (forced after a second when the program does not listen);
// held lines, write errors on stdout and the screen left at a mode change.
#include "runtime/host/stream/stream_front_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "host_program.h"
#include "runtime/console.h"
#include "runtime/host/host_machine.h"
#include "runtime/host/stream/stream_keys.h"
#include "runtime/input.h"
#include "runtime/program.h"
#include "runtime/statement.h"
#include "runtime/traps.h"
#include "runtime/wait.h"

namespace {

using test_support::echo_dialogue;
using test_support::run_on_host;

// A pipe whose ends close with it.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
  std::string read_all() {
    std::string text;
    char bytes[4096];
    for (ssize_t count; (count = read(read_end, bytes, sizeof bytes)) > 0;) text.append(bytes, static_cast<size_t>(count));
    return text;
  }
  // Reads until `text` has come (or the end of the pipe).
  void read_until(std::string_view text) {
    std::string seen;
    char bytes[4096];
    for (ssize_t count; seen.find(text) == std::string::npos && (count = read(read_end, bytes, sizeof bytes)) > 0;)
      seen.append(bytes, static_cast<size_t>(count));
  }
};

// The program prints "line 1" to "line `count`", each on a line of its own.
void print_numbered_lines(int count) {
  for (int line = 1; line <= count; ++line) {
    rt::print_text("line " + std::to_string(line));
    rt::end_line();
  }
}

// What print_numbered_lines(count) writes on stdout.
std::string numbered_lines(int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) text += "line " + std::to_string(line) + "\n";
  return text;
}

// Runs `body` with `input` as stdin (closed after it); returns what it wrote.
std::string run_piped(std::string_view input, std::function<void()> body, int* status = nullptr) {
  Pipe in;
  Pipe out;
  EXPECT_EQ(write(in.write_end, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  in.close_write();
  host::StreamFrontEnd front_end(in.read_end, out.write_end);
  const int exit_status = run_on_host(front_end, std::move(body));
  if (status) *status = exit_status;
  out.close_write();
  return out.read_all();
}

// A file of `contents`, at its start (memory only).
int file_of(std::string_view contents) {
  const int fd = memfd_create("stream test", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Runs `body` with a file of `input` as stdin and a file as stdout, for
// more than a pipe holds; returns what it wrote.
std::string run_from_file(std::string_view input, std::function<void()> body, int* status = nullptr) {
  const int in = file_of(input);
  const int out = file_of("");
  host::StreamFrontEnd front_end(in, out);
  const int exit_status = run_on_host(front_end, std::move(body));
  if (status) *status = exit_status;
  std::string text(static_cast<size_t>(lseek(out, 0, SEEK_END)), '\0');
  EXPECT_EQ(pread(out, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  close(in);
  close(out);
  return text;
}

TEST(StreamFrontEnd, RunsADialogueFromStdinBytes) {
  int status = -1;
  EXPECT_EQ(run_piped("12\r\n5\n3\r\r", echo_dialogue, &status),
            "Ref.  Number  12\ngot 12\nRef.  Number  5\ngot 5\nRef.  Number  3\ngot 3\nRef.  Number\ngot 0\n");
  EXPECT_EQ(status, 0);
}

TEST(StreamFrontEnd, AfterTheEndOfStdinEveryKeyIsEnter) {
  EXPECT_EQ(run_piped("7", echo_dialogue), "Ref.  Number  7\ngot 7\nRef.  Number\ngot 0\n");
  EXPECT_EQ(run_piped("", echo_dialogue), "Ref.  Number\ngot 0\n");
}

TEST(StreamFrontEnd, KeysTypedFarAheadOfTheBiosBufferAreNotLost) {
  const std::string digits = "1234567890123456789012345678901234567890";
  // Read at once, and read only after a pause that fills the buffer, with
  // the keys behind waiting for room.
  for (const auto pause : {std::chrono::milliseconds(0), std::chrono::milliseconds(300)}) {
    const std::string output = run_piped(digits + "\n0\n", [pause] {
      std::this_thread::sleep_for(pause);
      echo_dialogue();
    });
    EXPECT_EQ(output.substr(0, output.find('\n')), "Ref.  Number  " + digits) << pause.count() << " ms";
  }
}

TEST(StreamFrontEnd, AProgramThatReadsItsKeysLosesNoneWhileBusyForLong) {
  // The program takes its first keys, then is busy while the rest wait
  // behind a full buffer.
  const std::string digits = "12345678901234567890";
  const std::string output = run_piped("9\n" + digits + "\n0\n", [] {
    rt::input_number("Ref.  Number  ", rt::QuestionMark::suppressed, rt::LineEnd::after_enter);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    echo_dialogue();
  });
  EXPECT_NE(output.find("Ref.  Number  " + digits + "\n"), std::string::npos) << output;
}

// A program that lives on event traps and never reads the BIOS buffer:
// after `prelude`, Esc is trapped as key 15 and ends the program, so it
// prints nothing if the Esc at hand reaches the trap by the first poll.
int keys_before_the_trap = -1;
void esc_trap_program(void (*prelude)()) {
  STEP prelude();
  STEP keys_before_the_trap = rt::machine().keyboard().buffered_keys();
  STEP rt::define_trap_key(15, std::string("\0\1", 2));
  STEP rt::set_key_handler(15, rt::end_program);
  STEP rt::key_trap_on(15);
  STEP rt::print_text("not ended");
}

TEST(StreamFrontEnd, ATrappedKeyReachesItsTrapBehindKeysNobodyReads) {
  // Stdin's keys go in only once the trap is on, whatever the program did
  // before and however long it took, and all of them pass the hook: past a
  // full buffer, and past the keys the host holds behind it.
  struct Prelude {
    const char* name;
    void (*run)();
  };
  const Prelude preludes[] = {
      {"nothing", [] {}},
      {"a pause", [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }},
      {"a tick wait", [] { rt::wait_seconds(0.2); }},
  };
  const std::string many(host::held_keys_capacity + 5000, 'a');
  for (const Prelude& prelude : preludes) {
    for (const std::string& input : {std::string("\x1b"), std::string("a\x1b"),
                                     std::string(pc::Keyboard::buffer_capacity, 'a') + "\x1b", many + "\x1b"}) {
      keys_before_the_trap = -1;
      int status = -1;
      const auto body = [&prelude] { esc_trap_program(prelude.run); };
      const std::string output = input.size() > 1000 ? run_from_file(input, body, &status) : run_piped(input, body, &status);
      EXPECT_EQ(output, "") << prelude.name << ", " << input.size() << " keys";
      EXPECT_EQ(status, 0);
      EXPECT_EQ(keys_before_the_trap, 0) << prelude.name;
    }
  }
}

TEST(StreamFrontEnd, AProgramThatReadsItsKeysGetsEveryOneOfALongStdin) {
  // Far more keys than the host holds behind the buffer: stdin is read as
  // they go.
  constexpr int questions = 20000;
  std::string input;
  for (int k = 1; k <= questions; ++k) input += std::to_string(k) + "\n";
  const std::string output = run_from_file(input + "0\n", echo_dialogue);
  size_t answers = 0;
  for (size_t at = output.find("got "); at != std::string::npos; at = output.find("got ", at + 1)) ++answers;
  EXPECT_EQ(answers, questions + 1u);
  EXPECT_NE(output.find("Ref.  Number  19999\ngot 19999\nRef.  Number  20000\ngot 20000\n"), std::string::npos);
}

TEST(StreamFrontEnd, AClosedOrUnreadableStdinIsTheEndOfInput) {
  // A descriptor that is not open, and one that poll reports as invalid
  // (a path handle, as a directory handle opened on descriptor 0 can be).
  Pipe closed;
  const int not_open = closed.read_end;
  closed.close_read();
  const int path_handle = ::open(".", O_PATH | O_CLOEXEC);
  ASSERT_GE(path_handle, 0);
  for (const int input_fd : {not_open, path_handle}) {
    Pipe out;
    host::StreamFrontEnd front_end(input_fd, out.write_end);
    // A program that never saw its input end is stopped by Ctrl+Break.
    std::atomic<bool> ended{false};
    std::thread watchdog([&ended] {
      for (int i = 0; i < 500 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!ended) kill(getpid(), SIGINT);
    });
    EXPECT_EQ(run_on_host(front_end, echo_dialogue), 0);
    ended = true;
    watchdog.join();
    out.close_write();
    EXPECT_EQ(out.read_all(), "Ref.  Number\ngot 0\n") << input_fd;
  }
  close(path_handle);
}

TEST(StreamFrontEnd, RowsComeOutAsTheyScrollOffAndTheFinalScreenAtTheEnd) {
  EXPECT_EQ(run_piped("", [] { print_numbered_lines(40); }), numbered_lines(40));
}

TEST(StreamFrontEnd, WritesEveryByteAsItsGlyphInUtf8) {
  EXPECT_EQ(run_piped("", [] { rt::print_text("\xFB\xC9\xCD\x01 x  "); }), "√╔═☺ x\n");
  // Typed UTF-8 comes back as the same glyph.
  EXPECT_EQ(run_piped("\xe2\x88\x9a\n", [] { rt::read_line(); }), "√\n");
}

// Writes lines until the program is ended from outside; gives up after five
// seconds with status 99.
void write_lines_until_ended() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < give_up) {
    rt::print_text("line");
    rt::end_line();
  }
  rt::end_program(99);
}

// Sets SIGPIPE's disposition for a scope, as a parent process leaves it.
struct SigpipeDisposition {
  struct sigaction previous {};
  explicit SigpipeDisposition(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, &previous);
  }
  ~SigpipeDisposition() { sigaction(SIGPIPE, &previous, nullptr); }
};

TEST(StreamFrontEnd, AWriteErrorEndsTheProgramAndIsReported) {
  // A full device, and a reader gone while SIGPIPE was left ignored.
  struct Case {
    std::string name;
    std::string problem;
  };
  for (const Case& c : {Case{"/dev/full", "write error: No space left on device"},
                        Case{"closed pipe", "write error: Broken pipe"}}) {
    Pipe in;
    in.close_write();
    Pipe out;
    out.close_read();
    const int output_fd = c.name == "/dev/full" ? open("/dev/full", O_WRONLY | O_CLOEXEC) : dup(out.write_end);
    ASSERT_GE(output_fd, 0) << c.name;
    const SigpipeDisposition ignored(SIG_IGN);
    host::StreamFrontEnd front_end(in.read_end, output_fd);
    EXPECT_EQ(run_on_host(front_end, write_lines_until_ended), 0) << c.name;
    EXPECT_EQ(front_end.output_problem(), c.problem) << c.name;
    close(output_fd);
  }
}

TEST(StreamFrontEnd, HeldLinesComeOutBeforeAWaitForAKeyNotThereYet) {
  // A peer that answers only after it has read the line it waits for.
  Pipe in;
  Pipe out;
  host::StreamFrontEnd front_end(in.read_end, out.write_end);
  std::thread peer([&] {
    out.read_until("line 5\n");
    EXPECT_EQ(write(in.write_end, "0\n", 2), 2);
  });
  EXPECT_EQ(run_on_host(front_end,
                        [] {
                          print_numbered_lines(30);
                          rt::read_line();
                        }),
            0);
  peer.join();
}

TEST(StreamFrontEnd, HeldLinesComeOutWhileTheProgramRunsOn) {
  // The program computes, writing nothing and waiting for nothing, until
  // the reader has seen the rows that scrolled off (it gives up after ten
  // seconds).
  Pipe in;
  in.close_write();
  Pipe out;
  host::StreamFrontEnd front_end(in.read_end, out.write_end);
  static std::atomic<bool> seen_by_reader;
  seen_by_reader = false;
  std::thread reader([&] {
    out.read_until("line 5\n");
    seen_by_reader = true;
  });
  EXPECT_EQ(run_on_host(front_end,
                        [] {
                          print_numbered_lines(30);
                          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                          while (!seen_by_reader && std::chrono::steady_clock::now() < give_up) {
                          }
                        }),
            0);
  EXPECT_TRUE(seen_by_reader);
  reader.join();
}

TEST(StreamFrontEnd, ManyLinesComeOutWholeAndInOrder) {
  // Far more than one buffer's worth, through a reader slower than the program.
  constexpr int lines = 20000;
  Pipe in;
  in.close_write();
  Pipe out;
  host::StreamFrontEnd front_end(in.read_end, out.write_end);
  std::string output;
  std::thread reader([&] {
    char bytes[1000];
    for (ssize_t count; (count = read(out.read_end, bytes, sizeof bytes)) > 0;)
      output.append(bytes, static_cast<size_t>(count));
  });
  EXPECT_EQ(run_on_host(front_end, [] { print_numbered_lines(lines); }), 0);
  out.close_write();
  reader.join();
  EXPECT_EQ(output, numbered_lines(lines));
}

TEST(StreamFrontEnd, TheTextOfAScreenLeftAtAModeChangeIsWritten) {
  struct Case {
    std::vector<uint8_t> modes;
    std::string output;
  };
  for (const Case& c : {Case{{pc::mode_text_80x25}, "first\nsecond\nafter\n"},
                        Case{{pc::mode_ega_640x350, pc::mode_text_80x25}, "first\nsecond\nafter\n"}}) {
    const std::vector<uint8_t> modes = c.modes;
    EXPECT_EQ(run_piped("",
                        [&modes] {
                          rt::print_text("first");
                          rt::end_line();
                          rt::print_text("second  ");
                          for (const uint8_t mode : modes) rt::machine().video().set_mode(mode);
                          rt::set_cursor(1, 1);
                          rt::print_text("after");
                        }),
              c.output)
        << testing::PrintToString(c.modes);
  }
}

TEST(StreamFrontEnd, SigintIsCtrlBreak) {
  Pipe in;  // kept open: the program waits for its first key
  Pipe out;
  host::StreamFrontEnd front_end(in.read_end, out.write_end);
  std::thread interrupter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGINT);
  });
  EXPECT_EQ(run_on_host(front_end, echo_dialogue), 0);
  interrupter.join();
  out.close_write();
  EXPECT_EQ(out.read_all(), "Ref.  Number\n");
}

class StreamFrontEndDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The screen goes to stderr here, where the death test can see it.
void run_until_terminated(std::function<void()> body) {
  Pipe in;
  host::StreamFrontEnd front_end(in.read_end, STDERR_FILENO);
  std::thread terminator([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);
  });
  terminator.detach();
  run_on_host(front_end, std::move(body));
  std::_Exit(0);
}

// An end step that shows it ran.
void report_files_closed() { std::fputs("files closed\n", stderr); }

TEST_F(StreamFrontEndDeathTest, AReaderGoneEndsTheProgramInOrderAndBySigpipe) {
  EXPECT_EXIT(
      {
        const SigpipeDisposition by_default(SIG_DFL);
        Pipe in;
        Pipe out;
        out.close_read();
        host::StreamFrontEnd front_end(in.read_end, out.write_end);
        run_on_host(front_end, [] {
          rt::register_end_step(rt::EndStep::file_channels, report_files_closed);
          write_lines_until_ended();
        });
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGPIPE), "files closed");
}

TEST_F(StreamFrontEndDeathTest, SigtermEndsInOrderAndByTheSignal) {
  EXPECT_EXIT(run_until_terminated(echo_dialogue), testing::KilledBySignal(SIGTERM), "Ref.  Number");
}

TEST_F(StreamFrontEndDeathTest, HeldLinesAreWrittenWhenTheEndIsForced) {
  EXPECT_EXIT(run_until_terminated([] {
                print_numbered_lines(30);
                for (volatile bool forever = true; forever;) {
                }
              }),
              testing::KilledBySignal(SIGTERM), "line 1\n(.|\n)*line 5\n");
}

TEST_F(StreamFrontEndDeathTest, SigtermEndsByForceWhenTheProgramDoesNotListen) {
  EXPECT_EXIT(run_until_terminated([] {
                for (volatile bool forever = true; forever;) {
                }
              }),
              testing::KilledBySignal(SIGTERM), "");
}

TEST(StreamKeys, LineEndsOfEveryConventionAreOneEnterEach) {
  struct Case {
    std::vector<std::string> reads;
    std::string characters;
  };
  for (const Case& c : {Case{{"a\r\nb"}, "a\rb"}, Case{{"a\r", "\nb"}, "a\rb"}, Case{{"a\n\nb"}, "a\r\rb"},
                        Case{{"a\r\rb"}, "a\r\rb"}, Case{{"a\n\r"}, "a\r\r"}, Case{{"\x1b\x7f\x08"}, "\x1b\b\b"},
                        Case{{"\xc3", "\xa9"}, "\x82"}, Case{{"\xff"}, "\xff"}}) {
    host::StreamKeys keys;
    std::deque<pc::KeyEvent> events;
    for (const std::string& read : c.reads) keys.feed(read, events);
    keys.finish(events);
    std::string characters;
    for (const pc::KeyEvent& event : events) characters += static_cast<char>(event.character);
    EXPECT_EQ(characters, c.characters) << testing::PrintToString(c.reads);
  }
}

TEST(StreamKeys, BytesAreTheKeysThatTypeThem) {
  host::StreamKeys keys;
  std::deque<pc::KeyEvent> events;
  keys.feed("A\n\x1b", events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].scan_code, 0x1E);
  EXPECT_EQ(events[0].shift_state, pc::shift::left_shift);
  EXPECT_EQ(events[1].scan_code, pc::scan::enter);
  EXPECT_EQ(events[2].scan_code, pc::scan::escape);
}

}  // namespace
