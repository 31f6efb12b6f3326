// The media player `tocador`: open, play, pause, stop and seek an MP3 file,
// with positions and lengths in milliseconds. A decode thread of its own
// runs the decode chain (decoding, slowing down, looping) ahead into a ring
// of blocks, each stamped with the track frames it plays; the audio callback
// only copies them out and notes them on the heard-position clock, so
// neither a busy GUI thread nor a slow stage makes the sound stutter, and
// the position is the track frame of the audio being heard.
#pragma once

#include "audio/audiodecoder.h"
#include "audio/blockring.h"
#include "audio/decodechain.h"
#include "audio/heardclock.h"
#include "audio/output.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace audio {

// Errors of the audio device and of files it cannot play.
class EMCIDeviceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raised by Open when no audio output can be opened at all (as opposed to a
// file that cannot be played).
class ENoAudioOutput : public EMCIDeviceError {
  public:
    using EMCIDeviceError::EMCIDeviceError;
};

// The audio output went away while in use (the sound server ended, the
// device was unplugged). The track stays loaded; Play opens an output again.
class EDeviceLost : public EMCIDeviceError {
  public:
    EDeviceLost() : EMCIDeviceError("The audio output was lost") {}
};

// A command that needs an open track ran without one.
class ENoDeviceOpen : public EMCIDeviceError {
  public:
    ENoDeviceOpen() : EMCIDeviceError("No MCI device open") {}
};

class TMediaPlayer {
  public:
    using DecoderFactory = std::function<std::unique_ptr<Decoder>(const std::string&)>;
    using OutputFactory = std::function<std::unique_ptr<Output>()>;

    TMediaPlayer(DecoderFactory decoders = openMp3Unscanned,
                 OutputFactory outputs = makeDesktopOutput);
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    const std::string& FileName() const { return m_fileName; }
    void setFileName(const std::string& name) { m_fileName = name; }

    // Closes any open device, then opens FileName. Raises EMCIDeviceError
    // (ENoAudioOutput when there is no audio output); then no device is open.
    void Open();
    void Close();
    // Starts playing from the pending start point, or from where it stands
    // (from the start when at the end), and returns at once.
    void Play();
    // Pauses when playing, resumes when paused.
    void Pause();
    // Stops; the position stays.
    void Stop();
    // The start point of the next Play only.
    void From(int64_t ms) { m_pendingFrom = ms; }
    // The audio heard, in ms; 0 without a device.
    int64_t Position() const;
    // The length in ms; shorter than the file promised once its data ran out.
    int64_t Length() const;

    // Raises EDeviceLost once when the output went away, and lets it go:
    // the position stays, and the next Play opens a new output there.
    void checkOutput();
    // Gives the audio output back to the system while nothing plays (so the
    // sound card can sleep and no thread feeds it silence); the next Play or
    // resume opens a new one and goes on where the listener was.
    void releaseOutput();

    // Plays [fromMs, toMs) again and again (the end comes back to the start)
    // until cleared with nullopt; a new track clears it.
    void setLoop(std::optional<std::pair<int64_t, int64_t>> loop);
    std::optional<std::pair<int64_t, int64_t>> loop() const;

    // Plays at `percent` of the normal speed (25 to 100; 75 and 50 are the
    // program's), the pitch kept; Position stays in track time. Takes effect
    // at once, from the place being heard. A new track plays at 100.
    void setSpeed(int percent);
    int speed() const { return m_chain.speed(); }

    // The track that follows: when this one's data ends, playing goes on
    // into `next` within the same buffer, without a gap and at normal speed
    // (with no loop, and only when both have the same format; otherwise
    // `next` is not kept and the track ends as ever). Open and Close drop it.
    void setNext(std::unique_ptr<Decoder> next, const std::string& name);
    void clearNext();
    const std::string& nextName() const { return m_nextName; }
    // True once playing went on into the next track: FileName, Length and
    // Position are that track's from then on. Until it is asked, Position
    // stays at the end of the track that ended.
    bool takeContinued();

    // How loud the track plays, 0 to 100 %: the samples are scaled by it
    // (100: as decoded). Takes effect at once, also while playing.
    void setVolume(int percent);
    int volume() const { return m_volume; }

    bool isOpen() const { return m_open; }
    bool isPlaying() const { return m_mode == Mode::Playing; }
    bool isPaused() const { return m_mode == Mode::Paused; }

    // True while playing has gone on into the next track in what was
    // decoded, before the listener hears it (a track end meanwhile is not
    // one: the next track is on its way).
    bool goingOn() const { return m_chain.switched(); }

  private:
    enum class Mode { Closed, Stopped, Playing, Paused };

    void requireDevice() const;
    void openOutput();
    void letGoOfOutput();
    // Runs `f` with both the audio callback and the decode thread kept out.
    void withAudioHeld(const std::function<void()>& f);
    void seekFrames(int64_t frame);

    // The decode thread.
    void decodeLoop();
    void wakeDecoder();
    void prime();
    // Starts over at `frame`: what was decoded ahead and what the device was
    // given are forgotten (a seek). The callback and decoder are kept out.
    void restartAt(int64_t frame);
    void startListening(int64_t frame);
    // Decodes anew from the frame the device gets next, keeping what it holds
    // (a new loop or speed takes effect without a jump in the sound).
    void redecodeFromNextDelivered();

    // The audio callback.
    void fill(int16_t* out, size_t frames);

    HeardClock::Heard heard() const;
    int64_t positionFrames() const;
    // The frame a time in ms falls on, at the track's rate.
    int64_t framesAt(int64_t ms) const;

    DecoderFactory m_decoders;
    OutputFactory m_outputs;
    std::string m_fileName;
    std::unique_ptr<Output> m_output;
    std::unique_ptr<Output> m_spare; // the output of the track closed last
    Format m_spareFormat;
    Format m_format;
    Mode m_mode = Mode::Closed;
    std::optional<int64_t> m_pendingFrom;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_exact{false}; // the output waits for decoded audio
    std::atomic<int> m_volume{100};
    std::string m_nextName;
    // The exact length of a track opened with an estimate, scanned on a
    // thread of its own (-1 until it is known, 0 when it cannot be).
    std::shared_ptr<std::atomic<int64_t>> m_lengthScan;
    void scanLength();
    void takeScannedLength();

    // Run by the decode thread (changed by others only with m_decodeMutex
    // held and the callback kept out).
    std::mutex m_decodeMutex;
    std::atomic<uint32_t> m_wakes{0}; // moved on by each wake-up of the decode thread
    bool m_quit = false;
    DecodeChain m_chain;

    // Filled by the decode thread, emptied by the callback.
    BlockRing m_ring;
    // Written by the callback, read by the GUI thread.
    HeardClock m_clock;

    std::thread m_decodeThread;
};

} // namespace audio
