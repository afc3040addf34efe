// The virtual machine's script. Statement boundaries are only watched while
// the script has statement-driven actions, through the machine bit of the
// attention byte, so an unscripted run costs what it costs on the host.
#include "runtime/virtual/virtual_machine.h"

#include "runtime/platform/keymap.h"
#include "runtime/statement.h"

namespace virt {

VirtualMachine::VirtualMachine() : speaker_(clock()) {
  // The attention byte is shared by the whole process, so a machine bit left set by an earlier
  // machine is cleared before this one runs.
  rt::attention.fetch_and(static_cast<uint8_t>(~rt::attention_bit::machine));
}

std::optional<std::string> VirtualMachine::environment(std::string_view name) const {
  auto it = environment_.find(name);
  if (it == environment_.end()) return std::nullopt;
  return it->second;
}

void VirtualMachine::at_next_wait(Action action) { at_next_wait_.push_back(std::move(action)); }

void VirtualMachine::at_tick(uint32_t tick, Action action) { at_tick_.emplace(tick, std::move(action)); }

// `count` is compared with the running total in `statements_`, not counted from this call: 50
// given when 80 have passed comes due at the next boundary seen.
void VirtualMachine::after_statements(uint64_t count, Action action) {
  after_statements_.emplace(count, std::move(action));
  watch_statements();
}

void VirtualMachine::tick_every(uint64_t statements) {
  tick_every_ = statements;
  watch_statements();
}

void VirtualMachine::watch_statements() {
  if (tick_every_ != 0 || !after_statements_.empty())
    rt::attention.fetch_or(rt::attention_bit::machine);
  else
    rt::attention.fetch_and(static_cast<uint8_t>(~rt::attention_bit::machine));
}

void VirtualMachine::type(std::string_view text) {
  // The cast keeps characters above 127 from turning negative where char is signed.
  for (char c : text) press(pc::key_for_character(static_cast<uint8_t>(c)));
}

void VirtualMachine::press(const pc::KeyEvent& key) {
  at_next_wait([key](VirtualMachine& vm) { vm.strike(key); });
}

void VirtualMachine::strike(const pc::KeyEvent& key) {
  keyboard().deliver(key);
  keyboard().deliver(pc::release_of(key));
  ++interrupts_;
}

void VirtualMachine::hold(const pc::KeyEvent& key, int make_codes) {
  for (int i = 0; i < make_codes; ++i) keyboard().deliver(key);
  ++interrupts_;
}

void VirtualMachine::release(const pc::KeyEvent& key) {
  keyboard().deliver(pc::release_of(key));
  ++interrupts_;
}

void VirtualMachine::advance_tick() {
  clock().tick();
  ++interrupts_;
  const uint32_t now = clock().ticks();
  // Each action leaves the map before it runs, so it may schedule others or advance the clock
  // itself without being run twice. One added for a tick already reached still runs in this loop.
  while (!at_tick_.empty() && at_tick_.begin()->first <= now) {
    Action action = std::move(at_tick_.begin()->second);
    at_tick_.erase(at_tick_.begin());
    action(*this);
  }
}

void VirtualMachine::attend_statement() {
  ++statements_;
  // With `tick_every_` at 100, the clock advances at statements 100, 200 and so on, before the
  // actions due at the same boundary.
  if (tick_every_ != 0 && statements_ % tick_every_ == 0) advance_tick();
  while (!after_statements_.empty() && after_statements_.begin()->first <= statements_) {
    Action action = std::move(after_statements_.begin()->second);
    after_statements_.erase(after_statements_.begin());
    action(*this);
  }
  // Once the last action has run and no periodic tick is set, this turns the watching off again.
  watch_statements();
}

void VirtualMachine::halt(uint64_t seen) {
  // An interrupt that came after the caller read `seen` ends the halt at once, so no queued action
  // or tick is spent on it.
  if (interrupts_ != seen) return;
  if (!at_next_wait_.empty()) {
    Action action = std::move(at_next_wait_.front());
    at_next_wait_.pop_front();
    idle_ticks_ = 0;
    action(*this);
    // An action that raised no interrupt still counts as one, so `interrupts_` has moved past
    // `seen` when the halt returns.
    if (interrupts_ == seen) ++interrupts_;
    return;
  }
  // Only an `at_next_wait` action resets this count; `at_tick` actions do not.
  if (++idle_ticks_ > idle_tick_limit) throw ScriptExhausted("the program waits and the script is empty");
  advance_tick();
}

std::string VirtualMachine::row_text(int row) const {
  std::string text(pc::text_columns, ' ');
  for (int column = 0; column < pc::text_columns; ++column)
    text[column] = static_cast<char>(video().cell(row - 1, column).character);
  return text;
}

std::string VirtualMachine::screen_text() const {
  std::vector<std::string> rows;
  for (int row = 1; row <= pc::text_rows; ++row) {
    std::string text = row_text(row);
    // For a blank row the search gives npos, and adding 1 wraps it to 0, so the whole row is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(std::move(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string screen;
  for (size_t i = 0; i < rows.size(); ++i) screen += (i ? "\n" : "") + rows[i];
  return screen;
}

}  // namespace virt
