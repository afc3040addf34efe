// The errno table. Missing names are "file not found" when a file was
// looked for and "path not found" when the directory itself is missing (a
// create that finds no directory to create in); everything that refuses
// access, a directory where a file is wanted included, is "access denied",
// as DOS says for a read-only file or a full directory.
#include "runtime/host/host_dos_errors.h"

#include <cerrno>

#include "runtime/platform/dos.h"

namespace host {

uint16_t dos_error_for_errno(int error, DosFunction function) {
  using namespace pc::dos_error;
  switch (error) {
    case ENOENT: return function == DosFunction::create ? path_not_found : file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return path_not_found;
    case EMFILE:
    case ENFILE: return too_many_open_files;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return access_denied;
    case EBADF: return invalid_handle;
    case ENOMEM: return insufficient_memory;
    case EROFS: return write_protected;
    case ENXIO:
    case ENODEV: return unknown_unit;
    case ETXTBSY:
    case EBUSY: return sharing_violation;
    case EAGAIN: return lock_violation;
    case EINVAL: return invalid_function;
    case EIO:
      if (function == DosFunction::read) return read_fault;
      if (function == DosFunction::write) return write_fault;
      return general_failure;
    default: return general_failure;
  }
}

}  // namespace host
