#include "client/AlsaErrors.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace sv::client {

namespace {

// What ALSA said, kept for the next TakeAlsaErrors; ALSA may call from any thread that opens a device.
struct AlsaMessages {
  std::mutex mutex;
  std::string first;
  int count = 0;
};

AlsaMessages& Messages() {
  static AlsaMessages messages;  // process-wide, as the library's handler is
  return messages;
}

void Keep(const char*, int, const char*, int, const char* fmt,
          ...) {  // NOLINT(cert-dcl50-cpp): ALSA's C signature
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(args);
  AlsaMessages& m = Messages();
  std::lock_guard lock(m.mutex);
  if (m.count++ == 0) m.first = text;
}

}  // namespace

void RouteAlsaErrors() {
  snd_lib_error_set_handler(&Keep);
}

std::string TakeAlsaErrors() {
  AlsaMessages& m = Messages();
  std::lock_guard lock(m.mutex);
  if (m.count == 0) return {};
  std::string line = m.first;
  if (m.count > 1) line += " (and " + std::to_string(m.count - 1) + " more)";
  m.first.clear();
  m.count = 0;
  return line;
}

}  // namespace sv::client
