/*
 * Builds each line with its newline, then writes and flushes it under one mutex so concurrent
 * callers' lines do not interleave.
 */
#include "log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace kindra::shell {

void logLine(std::string_view text) {
  static std::mutex mutex;
  std::string line(text);
  line += '\n';
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kindra::shell
