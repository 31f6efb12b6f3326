// The header search on arbitrary bytes, checked against the byte-by-byte
// search it shortens.
#include "../tests/fileinfo_reference.h"
#include "mpeg/fileinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMPEGAudioInfo info{};
    TFileInfo("").ReadInfoFromBytes(data, size, info);
    TMPEGAudioInfo slow = referenceInfo(std::string(reinterpret_cast<const char*>(data), size));
    if (info.Status != slow.Status || info.BitRate != slow.BitRate ||
        info.FrameLength != slow.FrameLength || info.Duration != slow.Duration ||
        info.FileSize != slow.FileSize)
        __builtin_trap();
    return 0;
}
