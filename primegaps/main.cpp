// primegaps as a Linux command: the program on the host machine.
#include "primegaps/primegaps.h"
#include "runtime/host/entry.h"

namespace {

// Hands the gap histogram program and its help text to the host's command runner. The text repeats
// constants of primegaps.cpp and must change with them: window_right, 100 half-gaps, appears here
// as gap size 200.
constexpr host::CommandHelp help{
    "Draws the histogram of the gaps between consecutive primes of the prime\n"
    "table PRIMES.DAT in the current directory.",
    "It reads the whole table, counts how often each gap occurs and plots\n"
    "every count as a point on the 640 x 350 graphics screen, gap sizes 0 to\n"
    "200 across and counts 0 to 100000 upward. The top lines report the prime\n"
    "reached, the largest gap so far with the prime that ends it first, and\n"
    "two ratios, once a second; at the end of the table the largest gap is\n"
    "shown and the program ends. Esc (with Num Lock and Caps Lock off) shows\n"
    "the report once more and ends it early; Ctrl+C ends it at the next\n"
    "report. Make the table with primetable(1)."};

}  // namespace

// The runner's return value becomes the exit status; it receives the body and the variable reset
// together, through primegaps_program.
int main(int argc, char** argv) { return host::run_command(argc, argv, primegaps_program, help); }
