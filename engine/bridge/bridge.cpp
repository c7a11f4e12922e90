// The engine's JavaScript surface. Only this file knows about embind; app/src/engine.ts
// wraps what it exports in typed functions and drains the event queue after every call.
#include <emscripten/bind.h>

#include <string>

#include "base/events.h"
#include "base/version.h"

namespace {

// The events engine calls caused since the page last drained. One per module instance: every
// operation exported here that changes something pushes into this queue.
kindra::EventQueue& pageEvents() {
  static kindra::EventQueue queue;
  return queue;
}

emscripten::val engineInfoValue() {
  const kindra::EngineInfo info = kindra::engineInfo();
  emscripten::val out = emscripten::val::object();
  out.set("version", info.version);
  out.set("zlib", info.zlib);
  out.set("libpng", info.libpng);
  return out;
}

// [{name, payload}, ...] oldest first; the queue is empty afterwards.
emscripten::val drainEvents() {
  emscripten::val out = emscripten::val::array();
  unsigned i = 0;
  for (const kindra::EngineEvent& e : pageEvents().drain()) {
    emscripten::val item = emscripten::val::object();
    item.set("name", e.name);
    item.set("payload", e.payload);
    out.set(i++, item);
  }
  return out;
}

// Debug hook: queues an event as if an engine operation had caused it, so the path from the
// engine's queue to the page's bus can be exercised in the real page before operations that
// cause events exist (and from the developer console afterwards).
void debugQueueEvent(std::string name, std::string payload) {
  pageEvents().push(std::move(name), std::move(payload));
}

}  // namespace

EMSCRIPTEN_BINDINGS(kindra_engine) {
  emscripten::function("engineVersion", &kindra::engineVersion);
  emscripten::function("engineInfo", &engineInfoValue);
  emscripten::function("drainEvents", &drainEvents);
  emscripten::function("debugQueueEvent", &debugQueueEvent);
}
