// Looking up a DOS name costs a directory scan only when neither the exact
// nor the upper-case spelling exists, which is rare: names the programs
// create are upper case, and the user usually types them as they are.
#include "runtime/host/host_dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/platform/dos_names.h"

namespace host {

namespace {

bool entry_exists(int directory_fd, const std::string& name) {
  struct stat status;
  return fstatat(directory_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

std::vector<std::string> directory_names(int directory_fd, int& error) {
  error = 0;
  std::vector<std::string> names;
  const int listing_fd = openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) {
    error = errno;
    return names;
  }
  DIR* directory = fdopendir(listing_fd);
  if (directory == nullptr) {
    error = errno;
    close(listing_fd);
    return names;
  }
  errno = 0;
  while (const dirent* entry = readdir(directory)) names.emplace_back(entry->d_name);
  error = errno;
  closedir(directory);
  return names;
}

std::optional<std::string> resolve_dos_name(int directory_fd, std::string_view name, int& error) {
  error = 0;
  for (const std::string& spelling : {std::string(name), pc::upper_case_name(name)})
    if (entry_exists(directory_fd, spelling)) return spelling;
  std::vector<std::string> names = directory_names(directory_fd, error);
  std::sort(names.begin(), names.end());
  for (const std::string& entry : names)
    if (pc::same_name(entry, name)) return entry;
  return std::nullopt;
}

}  // namespace host
