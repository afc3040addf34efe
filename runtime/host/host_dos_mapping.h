// The resident bytes of a host file: a shared, read-only mapping of the
// file, so that reads see the file as it is on disk and cost no system
// call. The file may change under the mapping. Growth is seen when a read
// goes past the mapped length (refresh). A file cut short through one of our
// own handles lowers the resident length of every handle of that file. A
// file cut short by another program makes the wholly lost pages fault
// (SIGBUS); a process-wide handler recognises faults inside these mappings,
// puts a page of zeros in place of the lost one so that the faulting copy
// completes, and sets the resident length to 0, so that the read is made
// again through the system and the mapping renewed. The page that holds the
// new end does not fault: until a read faults or passes the old end, bytes
// read there show as zeros in a full read.
#pragma once

#include <cstddef>

#include "runtime/platform/dos.h"

namespace host {

class ResidentMapping {
 public:
  // Maps the file open on `fd` (opened for reading) as it is now into
  // `resident`.
  ResidentMapping(int fd, pc::ResidentFile& resident);
  ~ResidentMapping();
  ResidentMapping(const ResidentMapping&) = delete;
  ResidentMapping& operator=(const ResidentMapping&) = delete;

  // Looks at the file's size again (one fstat) and maps the file anew when
  // it changed or bytes vanished under a read. Called after a read that the
  // resident bytes could not serve.
  void refresh();
  // The file was cut at `length` through this handle: bytes beyond are no
  // longer resident.
  void cut(uint32_t length);

 private:
  void unmap();

  int fd_;
  pc::ResidentFile& resident_;
  void* base_ = nullptr;
  size_t mapped_bytes_ = 0;
  // Index of this mapping in the table the fault handler reads, or -1.
  int slot_ = -1;
};

}  // namespace host
