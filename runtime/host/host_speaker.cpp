/*
 * Wraps a sound engine, built on the output the environment selects, as the platform's speaker.
 */
#include "runtime/host/host_speaker.h"

#include "runtime/host/sound/sound_engine.h"

namespace host {

std::unique_ptr<pc::Speaker> make_host_speaker() {
  return std::make_unique<sound::SoundEngine>(sound::output_from_environment());
}

}  // namespace host
