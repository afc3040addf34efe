// The virtual machine: a deterministic PC for tests. It has no threads and
// no real time: keys and ticks happen when the test's script says, at the
// program's next wait, at a given tick, or after a given number of
// statements, so the same run happens every time. A test runs the real
// program on it in-process and then reads the screen cells, the palette,
// the notes played and the files written.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/platform/machine.h"
#include "runtime/program.h"
#include "runtime/virtual/virtual_dos.h"
#include "runtime/virtual/virtual_speaker.h"

namespace virt {

// Thrown when the program waits and the script has nothing more to give.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class VirtualMachine : public pc::Machine {
 public:
  using Action = std::function<void(VirtualMachine&)>;

  VirtualMachine();

  VirtualDos& dos() override { return dos_; }
  VirtualSpeaker& speaker() override { return speaker_; }
  std::optional<std::string> environment(std::string_view name) const override;
  // Sets an environment variable for the program.
  void set_environment(const std::string& name, const std::string& value) { environment_[name] = value; }

  // Runs `program` on this machine; returns its exit status.
  int run(const rt::Program& program) { return rt::run_program(*this, program); }

  // --- the script ---
  // Runs `action` at the program's next wait (key or tick); actions queued
  // this way run one per wait, in order. While none is queued, a wait
  // advances the clock by one tick.
  void at_next_wait(Action action);
  // Runs `action` right after the tick count reaches `tick`.
  void at_tick(uint32_t tick, Action action);
  // Runs `action` at the statement boundary after `count` statements.
  void after_statements(uint64_t count, Action action);
  // Advances the clock by one tick every `statements` statements (0: never).
  void tick_every(uint64_t statements);

  // Types `text` at the next waits, one key press (and release) per wait.
  void type(std::string_view text);
  // Presses (and releases) one key at the next wait.
  void press(const pc::KeyEvent& key);
  // Delivers a key press and its release now (for use inside actions).
  void strike(const pc::KeyEvent& key);
  // Delivers `make_codes` presses of a key held down, as the keyboard's
  // auto-repeat sends them, and no release, now.
  void hold(const pc::KeyEvent& key, int make_codes);
  // Delivers the release of a held key now.
  void release(const pc::KeyEvent& key);
  // Advances the clock by one tick now, running the due at_tick actions.
  void advance_tick();

  // --- inspection ---
  // Row `row` (1-based) of text memory as its 80 character bytes.
  std::string row_text(int row) const;
  // The text screen: rows down to the last non-blank one, trailing blanks
  // cut, joined with '\n'.
  std::string screen_text() const;
  // Statements passed since the machine asked to see them.
  uint64_t statements() const { return statements_; }
  // Whether the program started the tick source.
  bool tick_source_running() const { return tick_source_running_; }

  void start_tick_source() override { tick_source_running_ = true; }
  void stop_tick_source() override { tick_source_running_ = false; }
  void attend_statement() override;

  // Waits that find nothing to do advance one tick each; after this many in
  // a row the script counts as exhausted.
  static constexpr int idle_tick_limit = 1 << 20;

 protected:
  uint64_t interrupts_seen() const override { return interrupts_; }
  void halt(uint64_t seen) override;

 private:
  void watch_statements();

  VirtualDos dos_;
  VirtualSpeaker speaker_;
  std::map<std::string, std::string, std::less<>> environment_;
  std::deque<Action> at_next_wait_;
  std::multimap<uint32_t, Action> at_tick_;
  std::multimap<uint64_t, Action> after_statements_;
  uint64_t tick_every_ = 0;
  uint64_t statements_ = 0;
  uint64_t interrupts_ = 0;
  int idle_ticks_ = 0;
  bool tick_source_running_ = false;
};

}  // namespace virt
