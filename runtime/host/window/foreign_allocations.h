// SDL and the desktop libraries it loads (X11, Wayland, D-Bus, the OpenGL
// drivers) keep memory that they never free, and unload themselves at the
// end, so a leak report could not even name them. What they allocate inside
// a ForeignAllocations scope is not the suite's: in the sanitized build the
// leak checker overlooks it (for the calling thread); elsewhere the scope
// costs nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace host::window {

class ForeignAllocations {
 public:
  ForeignAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~ForeignAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  ForeignAllocations(const ForeignAllocations&) = delete;
  ForeignAllocations& operator=(const ForeignAllocations&) = delete;
};

}  // namespace host::window
