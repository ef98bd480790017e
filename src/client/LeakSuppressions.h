// Leak reports that are not the game's: Mesa, LLVM (llvmpipe's compiler), libdbus, SDL and OpenAL Soft
// keep driver allocations until the process ends, and sphinxbase's grammar parser loses a few of its
// tokens on every grammar it reads. The sanitizer build of every program that draws, sounds or listens
// takes these suppressions, so its leak check still covers the game's own code.
#pragma once

// Defines the hook LeakSanitizer asks for built-in suppressions; include in exactly one source of each
// program (a test binary, the game).
#define SV_CLIENT_LEAK_SUPPRESSIONS                                                                     \
  extern "C" const char* __lsan_default_suppressions() {                                                \
    return "leak:libEGL_mesa\nleak:libGLX_mesa\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\n"       \
           "leak:libglapi\nleak:libdbus\nleak:libSDL2\nleak:libopenal\nleak:libasound\nleak:libepoxy\n" \
           "leak:libX11\nleak:libwayland\nleak:libsphinxbase\n";                                        \
  }
