// Sound straight to the desktop's sound server (PulseAudio, or PipeWire
// through its PulseAudio protocol), with the position the server itself
// reports as leaving the speakers.
#pragma once

#include "audio/output.h"

#include <memory>

namespace audio {

// An output on the sound server, or nullptr when no server answers (then
// SDL is the way out: plain ALSA, or the tests' file and silent drivers).
std::unique_ptr<Output> makePulseOutput();

// The output the program uses: the sound server's when one answers and SDL
// has not been told to use a driver of its own (SDL_AUDIODRIVER set to
// something other than a sound server); SDL otherwise.
std::unique_ptr<Output> makeDesktopOutput();

} // namespace audio
