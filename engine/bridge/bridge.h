#pragma once
// What the bridge's binding files share: the one studio and event queue of this module, and the
// conversions between JavaScript values and the engine's records, pixels and errors.
#include <emscripten/bind.h>

#include <cstdint>
#include <string>

#include "base/events.h"
#include "model/document.h"
#include "model/value.h"
#include "raster/result.h"
#include "raster/surface.h"

namespace kindra::bridge {

using emscripten::val;

// The studio's state: every open document, the preferences, the caches.
App& app();
// The events engine calls caused since the page last drained. One per module instance: every
// operation exported here that changes something pushes into this queue.
EventQueue& pageEvents();

extern const std::string kNoDocument;
Document* docById(const std::string& id);

// {error: message}, the answer of every refused call.
val failure(const std::string& message);

// JavaScript values in and out of the model's JSON-shaped records. Deeper than 64 levels is
// not a settings record; it is cut off rather than followed.
Value toValue(const val& v, int depth = 0);
val fromValue(const Value& v);

// {width, height, pixels}: a Uint8Array copy of the surface's straight RGBA rows.
val pixelsOf(const Surface& s);

// The page's random number (0…1 from Math.random, or any integer) as a generator seed.
std::uint32_t seedFrom(double seed);

// Runs `op` on the document; {} when it succeeds, else {error}.
template <class Op>
val onDocument(const std::string& docId, Op op) {
  Document* doc = docById(docId);
  if (doc == nullptr) return failure(kNoDocument);
  const Status st = op(*doc);
  return st.ok() ? val::object() : failure(st.message());
}

// A document that closes ends the adjustment preview session that was on it.
void forgetFilterSession(const std::string& docId);

}  // namespace kindra::bridge
