/*
 * Copies the linked-in byte array into a string, with its length given so zero bytes survive, for
 * the storage to parse.
 */
#include "store/dadosstore.h"

#include <cstddef>

extern const unsigned char kDadosStore[];
extern const std::size_t kDadosStoreSize;

namespace store {
void loadDadosStore(TmxStorage& storage) {
    storage.LoadFromBytes(std::string(reinterpret_cast<const char*>(kDadosStore), kDadosStoreSize));
}
} // namespace store
