// Where decoded audio goes: the sound server or SDL in the program, a list
// or a file in the tests.
#pragma once

#include "audio/audiodecoder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace audio {

class Output {
  public:
    using Fill = std::function<void(int16_t* out, size_t frames)>;
    virtual ~Output() = default;
    // Calls `fill` whenever the device wants audio (from its own thread).
    virtual void open(const Format& format, Fill fill) = 0;
    virtual void close() = 0;
    virtual void setPaused(bool paused) = 0;
    // Frames handed to the device that it has not played yet.
    virtual int64_t bufferedFrames() const = 0;
    // Runs `f` while the fill callback cannot run.
    virtual void locked(const std::function<void()>& f) = 0;
    // Drops what was handed over and is not heard yet (a seek: it was
    // decoded for the old place). An output that cannot leaves it to play
    // out; the position is the seek's target until it has.
    virtual void discard() {}
    // True once the device has gone away; it never calls `fill` again.
    virtual bool lost() const { return false; }
    // Odd while `fill` runs, moved on by each call: a reader that sees the
    // same even number before and after reading the counts read them whole.
    virtual uint64_t fillSequence() const { return 0; }
    // False for an output nobody listens to in real time (one that writes a
    // file or is pulled by a test): `fill` then waits for decoded audio
    // instead of handing out silence, so what it gets is exact.
    virtual bool realTime() const { return true; }
};

std::unique_ptr<Output> makeSdlOutput();
// The sound server's output when one answers, else SDL's (pulseoutput.cpp).
std::unique_ptr<Output> makeDesktopOutput();

} // namespace audio
