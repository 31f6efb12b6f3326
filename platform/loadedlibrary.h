// A shared library loaded when it is first needed instead of at start: the
// program maps it (and all it links) only on the paths that use it.
#pragma once

#include <string>

namespace loading {

class LoadedLibrary {
  public:
    // Loads `soname` now; it stays loaded for the life of the program (the
    // libraries we load keep threads and callbacks of their own).
    explicit LoadedLibrary(const char* soname);
    bool loaded() const { return m_handle && m_error.empty(); }
    // Why it cannot be used: not loaded, or a function missing.
    const std::string& error() const { return m_error; }

    // Points `fn` at the library's function `name`; a miss is kept as the
    // error and leaves the library unusable.
    template <class F> void find(F& fn, const char* name) {
        fn = reinterpret_cast<F>(symbol(name));
    }

  private:
    void* symbol(const char* name);
    void* m_handle = nullptr;
    std::string m_error;
};

} // namespace loading
