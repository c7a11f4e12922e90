#pragma once
#include <string>
#include <vector>

namespace kindra {

// One notification the engine owes the page: an event name on the page's bus ("history",
// "layers", "selection", "render", "zoom", ...) and its payload, which is the id of the document
// concerned for document events and otherwise a short text (empty when the event has none).
struct EngineEvent {
  std::string name;
  std::string payload;

  bool operator==(const EngineEvent&) const = default;
};

// Events the engine caused during a call, in the order it caused them. The engine only queues;
// the page drains the queue after every call it makes and emits each event on its bus, so
// listeners always run on the page's side of the bridge, after the engine call has returned.
// Operations that cause events take the queue by reference; nothing here is global.
class EventQueue {
 public:
  void push(std::string name, std::string payload = {});

  // Everything queued since the last drain, oldest first; the queue is empty afterwards.
  std::vector<EngineEvent> drain();

  bool empty() const { return events_.empty(); }
  std::size_t size() const { return events_.size(); }

 private:
  std::vector<EngineEvent> events_;
};

}  // namespace kindra
