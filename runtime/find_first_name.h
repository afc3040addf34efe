// The directory search behind the output file's existence test: the name
// of the first entry that DOS's find first reports for a path and a search
// attribute, or nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// The name (the file system's spelling) of the first directory entry that
// matches `path` and `attribute`, skipping "." and ".."; "" when there is
// none or the search fails for any reason. Raises nothing.
std::string find_first_name(std::string_view path, uint8_t attribute);

}  // namespace rt
