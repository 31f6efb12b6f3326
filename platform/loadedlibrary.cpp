/*
 * Opens a library and looks up functions in it, keeping only the first failure's text.
 */
#include "platform/loadedlibrary.h"

#include <dlfcn.h>

namespace loading {

LoadedLibrary::LoadedLibrary(const char* soname) {
    // RTLD_NOW resolves every undefined function here, so a missing one fails the load instead of
    // a later call.
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? why : std::string(soname) + " cannot be loaded";
    }
}

void* LoadedLibrary::symbol(const char* name) {
    if (!m_handle) return nullptr;
    void* fn = dlsym(m_handle, name);
    if (!fn && m_error.empty()) m_error = std::string("no ") + name + " in the loaded library";
    return fn;
}

} // namespace loading
