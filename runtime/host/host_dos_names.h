// DOS names in a host directory. DOS ignores case and the host does not, so
// a DOS name is looked up among the directory's entries: the entry spelt
// exactly as asked first, then the upper-case spelling DOS would have
// created, then any other spelling, the first in name order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The names in the directory `directory_fd` (including "." and ".."), in
// no particular order; sets `error` (an errno value) when it cannot be read.
std::vector<std::string> directory_names(int directory_fd, int& error);

// The host spelling of the entry that the DOS name `name` denotes in
// `directory_fd`, or nothing when there is none; sets `error` (an errno
// value, 0 on success) when the directory cannot be read.
std::optional<std::string> resolve_dos_name(int directory_fd, std::string_view name, int& error);

}  // namespace host
