// Bit rate and estimated duration of an MP3 file from its first MPEG audio
// frame header (and a "Xing", "Info" or "VBRI" header in that frame, for VBR
// files). The tags around the audio are not counted.
#pragma once

#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct TMPEGAudioInfo {
    uint16_t Duration;   // whole seconds, kept to 16 bits
    int32_t FileSize;    // bytes, tags included
    uint8_t MpegVersion; // 0 reserved/unset, 1 MPEG-1, 2 MPEG-2, 3 MPEG 2.5
    uint8_t Layer;       // 0 reserved/unset, 1..3
    int32_t SampleRate;  // Hz
    int32_t BitRate;     // kbit/s
    uint8_t ChannelMode; // 0 stereo, 1 joint, 2 dual, 3 single
    bool Copyright;
    bool Original;
    bool ProtectionBit; // true when no CRC follows the header
    bool Padding;
    uint16_t FrameLength; // bytes
    int32_t Status;       // see TFileInfo
};
#pragma pack(pop)

class TFileInfo {
  public:
    // Outcomes kept in Status.
    static constexpr int32_t kStatusDone = -1;
    static constexpr int32_t kStatusNoFile = 0;
    static constexpr int32_t kStatusOpenFailed = 1;
    static constexpr int32_t kStatusNoHeader = 2;

    explicit TFileInfo(std::string fileName);

    // Reads the file and copies the result into `info`; never raises.
    void ReadInfo(TMPEGAudioInfo& info);

    // Decodes one big-endian header word into the header fields; the result
    // is IsValid(). Duration counts the audio bytes of the last file read.
    bool DecodeHeader(uint32_t header);
    bool IsValid() const;
    uint16_t CalcFrameLength() const;
    void ClearInfo();

    // The same search over bytes already in memory (used by tests and the fuzzer).
    void ReadInfoFromBytes(const uint8_t* data, size_t size, TMPEGAudioInfo& info);

    const TMPEGAudioInfo& info() const { return m_info; }

    class Source; // where the bytes come from: a buffered file, or memory

    // The bytes that hold audio: [start, end) without the tags around it.
    struct AudioRange {
        int64_t start, end;
    };
    static AudioRange audioRangeOf(const uint8_t* data, size_t size);

  private:
    static AudioRange audioRange(Source& src);
    void search(Source& src);
    void readVbrHeader(Source& src, int64_t framePosition);

    std::string m_fileName;
    TMPEGAudioInfo m_info{};
    int32_t m_audioBytes = 0; // the file without its tags: what the duration counts
};
