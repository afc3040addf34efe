// The speaker on the host: the sound engine (runtime/host/sound/), which
// plays the notes on the sound device, or keeps their time in silence when
// there is none or PRIMES_SOUND is "off". The device is opened only when a
// first note comes, so a program that never sounds one never touches it.
#pragma once

#include <memory>

#include "runtime/platform/speaker.h"

namespace host {

// The host's speaker.
std::unique_ptr<pc::Speaker> make_host_speaker();

}  // namespace host
