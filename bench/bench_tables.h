// Prime tables for the benchmarks, made once with the built primetable and
// kept in the system's temporary directory between runs (the full table is
// 420 MB and takes a few seconds to write).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench_tables {

// The limit of the full table: every prime below 2^31. The environment
// variable SUITE_BENCH_LIMIT sets a smaller one for quick runs.
inline std::string table_limit() {
  const char* limit = std::getenv("SUITE_BENCH_LIMIT");
  return limit ? limit : "2147483648";
}

// A directory holding PRIMES.DAT for `table_limit()`, made if missing.
inline std::filesystem::path table_directory() {
  const std::filesystem::path directory = std::filesystem::temp_directory_path() / ("suite-bench-" + table_limit());
  const std::filesystem::path table = directory / "PRIMES.DAT";
  if (!std::filesystem::exists(table)) {
    std::filesystem::create_directories(directory);
    const std::string command =
        std::string(SUITE_BIN_DIR) + "/primetable --below " + table_limit() + " -o '" + table.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("could not make " + table.string());
  }
  return directory;
}

}  // namespace bench_tables
