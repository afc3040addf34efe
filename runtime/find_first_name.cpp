// find_first_name hands DOS a zero-terminated path, as the service does, so
// a NUL byte ends it; a path naming a drive or directory searches all of it.
// Every failure, a critical error included, is an empty answer: the caller
// only wants to know whether something is there.
#include "runtime/find_first_name.h"

#include "runtime/errors.h"
#include "runtime/program.h"

namespace rt {

namespace {

// The path buffer of the search holds this many characters before its zero.
constexpr size_t longest_path = 256;
// The attribute bits the search passes on to DOS.
constexpr uint8_t searched_bits =
    pc::attribute::hidden | pc::attribute::system | pc::attribute::volume_label | pc::attribute::directory;

}  // namespace

std::string find_first_name(std::string_view path, uint8_t attribute) {
  std::string pattern(path.substr(0, longest_path));
  pattern.resize(pattern.find('\0') == std::string::npos ? pattern.size() : pattern.find('\0'));
  if (!pattern.empty() && (pattern.back() == ':' || pattern.back() == '\\')) pattern += "*.*";
  uint8_t search = attribute & searched_bits;
  if (search & pc::attribute::volume_label) search = pc::attribute::volume_label;

  pc::Dos& dos = machine().dos();
  PlatformFailure failure;
  pc::DosResult<pc::FindEntry> found = platform_call(failure, [&] { return dos.find_first(pattern, search); });
  while (!failure) {
    if (found.value.name != "." && found.value.name != "..") return found.value.name;
    found = platform_call(failure, [&] { return dos.find_next(); });
  }
  return "";
}

}  // namespace rt
