// The ALSA library's own error output. By default it prints every failed probe of a missing card to
// standard error ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'"), a dozen raw lines on a
// machine without sound that say nothing the game's own "No sound" line does not. These take them over.
#pragma once

#include <string>

namespace sv::client {

// Routes ALSA's messages here instead of standard error, for the whole process (OpenAL and SDL load the
// same library). Safe to call more than once.
void RouteAlsaErrors();
// The messages ALSA gave since the last call, as one line ("cannot find card '0' (and 11 more)"), or
// empty; the caller puts it in its own log.
std::string TakeAlsaErrors();

}  // namespace sv::client
