// The media player `tocador`: open, play, pause, stop and seek an MP3 file,
// with positions and lengths in milliseconds. A decode thread of its own
// decodes (and slows down, and loops) ahead into a ring of blocks, each
// stamped with the track frame it starts at; the audio callback only copies
// them out, so neither a busy GUI thread nor a slow stage makes the sound
// stutter, and the position is the track frame of the audio being heard.
#pragma once

#include "audio/audiodecoder.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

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

// Where decoded audio goes: SDL in the program, a list in unit tests.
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
    void From(int32_t ms) { m_pendingFrom = ms; }
    // The audio heard, in ms; 0 without a device.
    int32_t Position() const;
    // The length in ms; shorter than the file promised once its data ran out.
    int32_t Length() const;

    // Raises EDeviceLost once when the output went away, and lets it go:
    // the position stays, and the next Play opens a new output there.
    void checkOutput();
    // Gives the audio output back to the system while nothing plays (so the
    // sound card can sleep and no thread feeds it silence); the next Play or
    // resume opens a new one and goes on where the listener was.
    void releaseOutput();

    // Plays [fromMs, toMs) again and again (the end comes back to the start)
    // until cleared with nullopt; a new track clears it.
    void setLoop(std::optional<std::pair<int32_t, int32_t>> loop);
    std::optional<std::pair<int32_t, int32_t>> loop() const;

    // Plays at `percent` of the normal speed (25 to 100; 75 and 50 are the
    // program's), the pitch kept; Position stays in track time. Takes effect
    // at once, from the place being heard. A new track plays at 100.
    void setSpeed(int percent);
    int speed() const { return m_speed; }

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
    bool goingOn() const { return m_switched; }

  private:
    enum class Mode { Closed, Stopped, Playing, Paused };

    // One piece of decoded audio on its way to the device.
    static constexpr size_t kBlockFrames = 1024;
    static constexpr size_t kBlocks = 16; // about 370 ms at 44.1 kHz
    struct Block {
        std::vector<int16_t> pcm;
        size_t frames = 0;
        int64_t trackStart = 0;  // the track frame its first frame plays
        int64_t trackFrames = 0; // the track frames it plays (fewer when slowed down)
        uint32_t serial = 0;     // which track: moved on at a change without a gap
    };
    // What the device was given, so the frame being heard can be told from
    // the device's latency: a run of output frames and where it came from.
    // Written by the audio callback, read by the GUI thread under the
    // output's fill sequence.
    static constexpr size_t kPieces = 64;
    struct Piece {
        std::atomic<int64_t> outStart{0};
        std::atomic<int64_t> frames{0};
        std::atomic<int64_t> trackStart{0};
        std::atomic<int64_t> trackFrames{0};
        std::atomic<uint32_t> serial{0};
    };
    struct Heard {
        int64_t frame = 0;
        uint32_t serial = 0;
    };

    void requireDevice() const;
    void openOutput();
    void letGoOfOutput();
    // Runs `f` with both the audio callback and the decode thread kept out.
    void withAudioHeld(const std::function<void()>& f);
    void seekFrames(int64_t frame);

    // The decode thread and what it runs (with m_decodeMutex held).
    void decodeLoop();
    void wakeDecoder();
    enum class Work { Done, Full, None };
    Work produceBlock();
    Work produceSafely();
    size_t decodePlain(Block& block);
    size_t decodeStretched(Block& block);
    size_t toLoopEnd(size_t want) const;
    void restartDecode(int64_t frame);
    void startCounts(int64_t frame);
    void dataRanOut();
    bool goOnIntoNext();
    void goBackFromNext();
    void setStretchSpeed(int percent);
    void prime();
    void clearRing();
    // Starts over at `frame`: what was decoded ahead and what the device was
    // given are forgotten (a seek). The callback and decoder are kept out.
    void restartAt(int64_t frame);
    void startListening(int64_t frame);
    // Decodes anew from the frame the device gets next, keeping what it holds
    // (a new loop or speed takes effect without a jump in the sound).
    void redecodeFromNextDelivered();

    // The audio callback.
    void fill(int16_t* out, size_t frames);
    void notePiece(int64_t outStart, const Block& block, size_t from, size_t frames);

    Heard heard() const;
    Heard heardOnce() const;
    int64_t positionFrames() const;
    int64_t framesOf(const Heard& h) const;

    DecoderFactory m_decoders;
    OutputFactory m_outputs;
    std::string m_fileName;
    std::unique_ptr<Output> m_output;
    std::unique_ptr<Output> m_spare; // the output of the track closed last
    Format m_spareFormat;
    Format m_format;
    Mode m_mode = Mode::Closed;
    std::optional<int32_t> m_pendingFrom;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_exact{false}; // the output waits for decoded audio
    std::atomic<int> m_volume{100};
    // The loop in frames, [start, end); end 0: none.
    std::atomic<int64_t> m_loopStart{0};
    std::atomic<int64_t> m_loopEnd{0};
    std::atomic<int> m_speed{100};
    int m_speedBeforeNext = 100; // the ending track's, while the next one waits to be heard
    // Where the decodable data ends: the length, or less once a damaged file
    // ran out early.
    std::atomic<int64_t> m_dataEnd{0};
    // The exact length of a track opened with an estimate, scanned on a
    // thread of its own (-1 until it is known, 0 when it cannot be).
    std::shared_ptr<std::atomic<int64_t>> m_lengthScan;
    void scanLength();
    void takeScannedLength();

    // Owned by the decode thread (changed by others only with m_decodeMutex
    // held and the callback kept out).
    std::mutex m_decodeMutex;
    std::atomic<uint32_t> m_wakes{0}; // moved on by each wake-up of the decode thread
    bool m_quit = false;
    std::unique_ptr<Decoder> m_decoder;
    int64_t m_decodeBase = 0; // the frame the decoder last started from
    int64_t m_fed = 0;        // track frames decoded since then
    int64_t m_produced = 0;   // output frames made of them
    std::atomic<bool> m_decodedToEnd{false};
    std::unique_ptr<soundtouch::SoundTouch> m_stretch;
    bool m_stretchFlushed = false; // all of this stretch's input is in
    std::vector<int16_t> m_pcm;
    std::vector<float> m_floats;
    // The track that follows (see setNext): swapped in by the decode thread,
    // and what it swapped out is freed by the GUI thread in takeContinued.
    std::unique_ptr<Decoder> m_next;
    std::string m_nextName;
    std::unique_ptr<Decoder> m_finished;
    std::atomic<bool> m_switched{false};
    std::atomic<uint32_t> m_serial{0};       // the track being decoded
    uint32_t m_takenSerial = 0;              // the track FileName names
    std::atomic<int64_t> m_endBeforeNext{0}; // the ended track's length, in its frames

    // The ring: filled by the decode thread, emptied by the callback.
    std::array<Block, kBlocks> m_blocks;
    std::atomic<uint64_t> m_head{0}; // blocks filled
    std::atomic<uint64_t> m_tail{0}; // blocks emptied
    size_t m_tailUsed = 0;           // frames of the tail block already copied
    std::mutex m_ringMutex;          // only for waiting on m_ringFilled
    std::atomic<bool> m_decoderIdle{false};
    std::condition_variable m_ringFilled;

    // Written by the callback, read by the GUI thread.
    std::atomic<int64_t> m_outIndex{0}; // frames handed to the device since the last seek
    std::atomic<uint64_t> m_pieceCount{0};
    std::array<Piece, kPieces> m_pieces;
    int64_t m_heardBase = 0; // where the last seek put the listener

    std::thread m_decodeThread;
};

} // namespace audio
