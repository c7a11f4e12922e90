#pragma once
// What `kindra-cli info` prints about a project. Names come from the file, so they are escaped
// before they reach a terminal: a layer named "\x1b]0;…\a" or "\x1b[2J" would otherwise retitle
// or clear the user's terminal, and a newline would forge lines of the listing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "model/document.h"

namespace kindra::cli {

// `text` with every byte a terminal could act on written as an escape: C0 controls and DEL as
// \n, \t, \r or \xNN, the C1 controls (U+0080…U+009F, which some terminals take as ESC
// sequences) and the bidirectional overrides (which reorder what is shown) as \uNNNN, bytes that
// are not UTF-8 as \xNN, and the backslash doubled so the escapes cannot be forged.
inline std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char buf[8];
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c == '\\') {
      out += "\\\\", ++i;
    } else if (c == '\n') {
      out += "\\n", ++i;
    } else if (c == '\t') {
      out += "\\t", ++i;
    } else if (c == '\r') {
      out += "\\r", ++i;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf, ++i;
    } else if (c < 0x80) {
      out += char(c), ++i;
    } else {
      // Decode one UTF-8 sequence, strictly (no overlong forms, no surrogates).
      std::size_t len = 0;
      std::uint32_t cp = 0;
      if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
      else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
      else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
      bool valid = len > 0 && len <= n - i;
      for (std::size_t k = 1; valid && k < len; ++k) {
        valid = (p[i + k] & 0xC0) == 0x80;
        cp = cp << 6 | (p[i + k] & 0x3F);
      }
      valid = valid && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
              !(cp >= 0xD800 && cp <= 0xDFFF);
      if (!valid) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf, ++i;
        continue;
      }
      const bool control = cp <= 0x9F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
      if (control) {
        std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(cp));
        out += buf;
      } else {
        out.append(text.substr(i, len));
      }
      i += len;
    }
  }
  return out;
}

// Each child of `group` bottom first, each before its own children, indented by depth.
inline void describeLayers(const Layer& group, int depth, std::string& out) {
  char buf[96];
  for (const Layer& L : group.children) {
    out += std::string(std::size_t(depth) * 2, ' ') + std::string(kindName(L.type)) + " " + terminalSafe(L.id) +
           " \"" + terminalSafe(L.name) + "\"";
    if (L.canvas) {
      std::snprintf(buf, sizeof buf, " %dx%d at %g,%g", L.canvas->width(), L.canvas->height(), L.x, L.y);
      out += buf;
    }
    if (L.mask && L.mask->canvas) {
      std::snprintf(buf, sizeof buf, " mask %dx%d", L.mask->canvas->width(), L.mask->canvas->height());
      out += buf;
    }
    if (!L.visible) out += " hidden";
    out += "\n";
    describeLayers(L, depth + 1, out);
  }
}

// The document line, then its layers as the manifest stores them.
inline std::string describe(const Document& d) {
  char buf[96];
  std::snprintf(buf, sizeof buf, ": %d x %d px, %g dpi, active ", d.w, d.h, d.dpi);
  std::string out = terminalSafe(d.name) + buf + (d.active ? terminalSafe(*d.active) : "none");
  out += d.sel ? ", with a selection\n" : "\n";
  describeLayers(d.root, 1, out);
  return out;
}

}  // namespace kindra::cli
