#include "mpeg/fileinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMPEGAudioInfo info{};
    TFileInfo("").ReadInfoFromBytes(data, size, info);
    if (info.Status == TFileInfo::kStatusDone && size > 5 && info.BitRate < 0)
        __builtin_trap();
    return 0;
}
