/*
 * drain swaps the vector out, returning every queued event and leaving the queue empty without
 * copying.
 */
#include "base/events.h"

#include <utility>

namespace kindra {

void EventQueue::push(std::string name, std::string payload) {
  events_.push_back(EngineEvent{std::move(name), std::move(payload)});
}

std::vector<EngineEvent> EventQueue::drain() {
  std::vector<EngineEvent> out;
  out.swap(events_);
  return out;
}

}  // namespace kindra
