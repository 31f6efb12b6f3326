// The main window's embedded file store, `dados_store`, as packed by the build.
#pragma once

#include "store/mxstorage.h"

namespace store {
// Fills `storage` with the three items the program carries: "mao.cur",
// "seta_verde.cur" and "Cantolux.hgl".
void loadDadosStore(TmxStorage& storage);
} // namespace store
