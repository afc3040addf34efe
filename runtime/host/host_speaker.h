// The speaker on the host. It keeps the notes' timing (a queue that plays
// out in real time) so that draining waits as long as the tones last.
#pragma once

#include <memory>

#include "runtime/platform/speaker.h"

namespace host {

// The host's speaker.
std::unique_ptr<pc::Speaker> make_host_speaker();

}  // namespace host
