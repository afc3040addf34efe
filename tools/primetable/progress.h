// Progress of a long run, on stderr, only where someone is watching: the
// meter stays silent unless stderr is a terminal and the run has taken
// longer than a second, so quick runs and scripts see no noise. The work
// loops report the fraction done once per large buffer, so the meter's own
// cost (one clock read per call) does not show.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace primetable {

// Receives the fraction of the work done, from 0 to 1, once per buffer; may be empty.
using ProgressCallback = std::function<void(double fraction_done)>;

// Where a ProgressMeter may draw.
enum class ProgressDisplay {
  off,            // never draws
  stderr_if_tty,  // draws on stderr when it is a terminal
};

// A one-line percentage display "primetable: LABEL: 42%" on stderr.
class ProgressMeter {
 public:
  ProgressMeter(std::string label, ProgressDisplay display);
  // Erases the line if one was drawn.
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Redraws the line when due (after the first second, then on each change of the percentage).
  void update(double fraction_done);
  // A callback for the work loops that updates this meter.
  ProgressCallback callback();

 private:
  std::string label_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_;
  int shown_percent_ = -1;
  std::size_t drawn_width_ = 0;
};

}  // namespace primetable
