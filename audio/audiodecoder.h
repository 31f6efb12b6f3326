// MP3 decoding behind a small interface, so tests can pull frames without
// an audio device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace audio {

struct Format {
    int rate = 0;
    int channels = 0; // 16-bit signed samples, interleaved
    bool operator==(const Format&) const = default;
};

class Decoder {
  public:
    virtual ~Decoder() = default;
    virtual Format format() const = 0;
    // Total length in sample frames, exact.
    virtual int64_t lengthFrames() const = 0;
    // Sample-exact seek; the next read starts at `frame`.
    virtual void seek(int64_t frame) = 0;
    // Reads up to `frames` frames; fewer (0 at the end) when the track ends.
    virtual size_t read(int16_t* out, size_t frames) = 0;
    // False while lengthFrames() is an estimate from the file's size (a
    // stream with no LAME or Xing tag, opened without a scan).
    virtual bool lengthExact() const { return true; }
    // The exact length, found by a scan of the stream elsewhere.
    virtual void setLengthFrames(int64_t frames) { (void)frames; }
};

// Opens an MP3 file with libmpg123. Raises std::runtime_error with a message
// that names the reason when the file cannot be decoded.
std::unique_ptr<Decoder> openMp3(const std::string& path);

// The same without the whole-stream scan that a stream with no LAME or Xing
// tag needs for its exact length (a long file took the window's thread tens
// of milliseconds, a huge one seconds): its length is then estimated from
// the file's size, and lengthExact() is false.
std::unique_ptr<Decoder> openMp3Unscanned(const std::string& path);

// The same, decoded for looking at rather than listening to: one channel
// (the mix of both) at half the rate when the rate is 32 kHz or more.
std::unique_ptr<Decoder> openMp3ForAnalysis(const std::string& path);

} // namespace audio

namespace audio {

// A track of short clicks, `count` of them `everyMs` apart from `firstMs`
// on, then one second of silence: what the user taps along to when the
// program measures how late a key press comes after a sound.
std::unique_ptr<Decoder> clickTrack(int count, int64_t firstMs, int64_t everyMs);

} // namespace audio
