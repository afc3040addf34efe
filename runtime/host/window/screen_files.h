// Ctrl+Alt+S saves the window's picture as SCREEN00.PNG, SCREEN01.PNG, ...
// in the current directory: the first name that is free, never a file that
// exists.
#pragma once

#include <string>

#include "runtime/host/pixels/image.h"

namespace host::window {

// How many numbered names there are (SCREEN00 .. SCREEN99).
constexpr int screen_file_names = 100;

// Saves `picture` under the first free name in `directory`; returns that
// name, or throws std::runtime_error when every name is taken or the file
// cannot be written. The name is claimed with an exclusive create, so a
// file made meanwhile by someone else is never written over.
std::string save_screen_file(const std::string& directory, const pixels::Image& picture);

}  // namespace host::window
