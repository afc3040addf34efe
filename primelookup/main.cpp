// primelookup as a Linux command: the program on the host machine, with
// --help and --version as the only arguments.
#include "primelookup/primelookup.h"
#include "runtime/host/entry.h"

namespace {

constexpr host::CommandHelp help{
    "Answers \"what is the k-th prime?\" from the prime table PRIMES.DAT\n"
    "in the current directory.",
    "It shows the highest stored prime with its number and the square of that\n"
    "prime, then asks for ordinals: type a number k and Enter to see the k-th\n"
    "prime. An ordinal above the count answers \"Too High\". Typing 0 (or an\n"
    "empty line, or text that does not begin with a number) shows the count of\n"
    "stored primes and ends the program; Ctrl+C ends it at once. Make the table\n"
    "with primetable(1)."};

}  // namespace

int main(int argc, char** argv) { return host::run_command(argc, argv, primelookup_program, help); }
