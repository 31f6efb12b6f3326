// A store item's kept data, and the persisted form as a whole.
#include "store/mxstorage.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    store::TmxStorage st;
    store::TmxStoredItem& item = st.StoredItems().Add();
    item.setKeptData(bytes);
    try {
        std::string out;
        item.SaveToStream(out);
    } catch (const store::EStoreError&) {
    }
    store::TmxStorage other;
    try {
        other.LoadFromBytes(bytes);
        other.SaveToBytes();
    } catch (const store::EStoreError&) {
    }
    return 0;
}
