// The line is drawn with a carriage return and erased with blanks, which
// every terminal understands; no escape sequences are needed.
#include "tools/primetable/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace primetable {
namespace {

// How long a run goes before the meter appears.
constexpr std::chrono::seconds quiet_period{1};

void write_stderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

ProgressMeter::ProgressMeter(std::string label, ProgressDisplay display)
    : label_(std::move(label)),
      enabled_(display == ProgressDisplay::stderr_if_tty && isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

ProgressMeter::~ProgressMeter() {
  if (drawn_width_ == 0) return;
  std::string blank(drawn_width_ + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  write_stderr(blank);
}

void ProgressMeter::update(double fraction_done) {
  if (!enabled_ || std::chrono::steady_clock::now() - start_ < quiet_period) return;
  const int percent = static_cast<int>(std::clamp(fraction_done, 0.0, 1.0) * 100);
  if (percent == shown_percent_) return;
  shown_percent_ = percent;
  std::string line = "\rprimetable: " + label_ + ": " + std::to_string(percent) + "%";
  drawn_width_ = std::max(drawn_width_, line.size() - 1);
  write_stderr(line);
}

ProgressCallback ProgressMeter::callback() {
  return [this](double fraction_done) { update(fraction_done); };
}

}  // namespace primetable
