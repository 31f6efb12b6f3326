#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace paths {
namespace {

// A folder we may use: a real folder (not a link), ours, and closed to others.
bool privateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

} // namespace

std::string pasta_temporaria() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string dir = std::string(runtime) + "/cantolux";
        if (privateFolder(dir)) return dir + "/";
    }
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string dir = base + "/cantolux-" + std::to_string(::getuid());
    if (privateFolder(dir)) return dir + "/";
    // Someone else holds that name: make a fresh private folder instead.
    std::string tmpl = base + "/cantolux-" + std::to_string(::getuid()) + "-XXXXXX";
    if (::mkdtemp(tmpl.data())) return tmpl + "/";
    return {};
}

namespace {

// $<variable>/cantolux/ or ~/<fallback>/cantolux/, private to the user.
std::string userFolder(const char* variable, const char* fallback) {
    std::string base;
    if (const char* set = std::getenv(variable); set && *set == '/')
        base = set;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/" + fallback;
    else
        return {};
    ::mkdir(base.c_str(), 0700);
    std::string dir = base + "/cantolux";
    return privateFolder(dir) ? dir + "/" : std::string();
}

} // namespace

std::string cacheFolder() {
    return userFolder("XDG_CACHE_HOME", ".cache");
}

std::string programFile() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

namespace {
std::string g_programFolder;
}

void setProgramFolder(const std::string& folder) {
    g_programFolder = folder;
}

std::string programFolder() {
    if (!g_programFolder.empty()) return g_programFolder;
    std::string file = programFile();
    size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

std::string configFolder() {
    return userFolder("XDG_CONFIG_HOME", ".config");
}

std::string dataFolder() {
    const std::string beside = programFolder();
    struct stat st {};
    if (::stat((beside + "idiomas").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
    // An installed program: bin/cantolux and share/cantolux/.
    const std::string installed = beside + "../share/cantolux/";
    if (::stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return installed;
    return beside;
}

std::string optionsFile() {
    const std::string beside = programFolder() + "options.ini";
    // Beside the program when it may be written there (a built program);
    // in the user's configuration folder otherwise (an installed one).
    if (::access(beside.c_str(), W_OK) == 0) return beside;
    if (::access(beside.c_str(), F_OK) != 0 && ::access(programFolder().c_str(), W_OK) == 0)
        return beside;
    const std::string config = configFolder();
    return config.empty() ? beside : config + "options.ini";
}

} // namespace paths
