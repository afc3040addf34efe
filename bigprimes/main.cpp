// bigprimes as a Linux command: the program on the host machine, with
// --help and --version as the only arguments.
#include "bigprimes/bigprimes.h"
#include "runtime/host/entry.h"

namespace {

constexpr host::CommandHelp help{
    "Hunts for large primes at random below the square of the highest prime\n"
    "stored in PRIMES.DAT in the current directory, by trial division with the\n"
    "stored primes.",
    "After the header (the highest stored prime, its number and its square) it\n"
    "shows each number being tested on row 12. A prime found turns the screen\n"
    "orange for a second with two short 1000 Hz beeps, is counted on row 25 and\n"
    "is appended as a line to BIGPRIME.DAT (created when missing). Press Esc to\n"
    "stop (with Caps Lock and Num Lock off); Ctrl+C stops it too. Every prime\n"
    "shown as found is in BIGPRIME.DAT when it ends. PRIMES_SOUND=off runs it\n"
    "silently. Make the table with primetable(1)."};

}  // namespace

int main(int argc, char** argv) { return host::run_command(argc, argv, bigprimes_program, help); }
