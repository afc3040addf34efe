// DOS function calls on Linux: POSIX files in the current directory, DOS
// names looked up case-insensitively, host errors mapped to DOS error codes,
// files open for reading kept resident through a shared mapping.
#pragma once

#include <memory>
#include <string>

#include "runtime/platform/dos.h"

namespace host {

// The host's DOS, in the process's current directory.
std::unique_ptr<pc::Dos> make_host_dos();
// The host's DOS with `directory` as its current directory.
std::unique_ptr<pc::Dos> make_host_dos(const std::string& directory);

}  // namespace host
