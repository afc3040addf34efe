/*
 * Claims the lowest free numbered name by creating an empty file, then has the PNG writer fill it.
 */
#include "runtime/host/window/screen_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "runtime/host/pixels/png.h"

namespace host::window {

std::string save_screen_file(const std::string& directory, const pixels::Image& picture) {
  for (int n = 0; n < screen_file_names; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "SCREEN%02d.PNG", n);
    const std::string path = directory + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Only a taken name moves on to the next number; another error, such as a missing directory,
      // would recur for each.
      if (errno == EEXIST) continue;
      throw std::runtime_error(std::string(name) + ": " + std::strerror(errno));
    }
    ::close(fd);
    try {
      pixels::write_png(path, picture);
    } catch (...) {
      ::unlink(path.c_str());
      // The empty or partial file is removed first, so its number is free again.
      throw;
    }
    return name;
  }
  throw std::runtime_error("SCREEN00.PNG to SCREEN99.PNG are all taken");
}

}  // namespace host::window
