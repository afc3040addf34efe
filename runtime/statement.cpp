// The attention byte and the slow path of the statement marker.
#include "runtime/statement.h"

#include "runtime/program.h"

namespace rt {

std::atomic<uint8_t> attention{0};
uint32_t program_location = 0;

namespace {
void (*event_dispatcher)() = nullptr;
}

void set_event_dispatcher(void (*dispatcher)()) { event_dispatcher = dispatcher; }

void refresh_display() {
  // Cleared before the drawing, so a frame that falls due meanwhile sets the bit again and is not
  // lost.
  attention.fetch_and(static_cast<uint8_t>(~attention_bit::display));
  machine().video().present(pc::Display::Urgency::passing);
}

void attend(uint8_t attention_bits) {
  if (attention_bits & attention_bit::display) refresh_display();
  if (attention_bits & attention_bit::machine) machine().attend_statement();
  // Reads the byte afresh instead of testing attention_bits, so an event recorded during the
  // drawing or the machine's hook is dispatched now.
  if ((attention.load(std::memory_order_relaxed) & attention_bit::event_summary) && event_dispatcher)
    event_dispatcher();
}

}  // namespace rt
