#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    // Someone else holds that name. The folder instead must be the same at
    // every start (the hand-over socket lives there, and each start would
    // leave a fresh one behind): one in our own cache folder, else one of
    // ours under a name of the same form in the shared folder.
    // (The cache folder's path must leave room for the socket's name in
    // the 108 bytes of its address.)
    if (const std::string cache = cacheFolder();
        !cache.empty() && cache.size() < 80 && privateFolder(cache + "temp"))
        return cache + "temp/";
    const std::string prefix = "cantolux-" + std::to_string(::getuid()) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6) {
            struct stat st {};
            const std::string path = entry.path().string();
            // Ours, made closed by mkdtemp and still so: nobody else can have
            // put anything in it.
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
                (st.st_mode & 077) == 0)
                return path + "/";
        }
    }
    std::string tmpl = base + "/" + prefix + "XXXXXX";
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
    std::error_code ec;
    std::filesystem::create_directories(base, ec); // ~/.local may not be there yet
    std::string dir = base + "/cantolux";
    return privateFolder(dir) ? dir + "/" : std::string();
}

} // namespace

std::string cacheFolder() {
    return userFolder("XDG_CACHE_HOME", ".cache");
}

std::string userDataFolder() {
    return userFolder("XDG_DATA_HOME", ".local/share");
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

namespace {
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

bool installed() {
    // An installed program: bin/cantolux and share/cantolux/, and no
    // language folder of a build beside it.
    const std::string beside = programFolder();
    return !isFolder(beside + "idiomas") && isFolder(beside + "../share/cantolux");
}

std::string dataFolder() {
    if (!installed()) return programFolder();
    // Named without "bin/..": the path is shown to the user (where the help is).
    return std::filesystem::path(programFolder() + "../share/cantolux/")
        .lexically_normal()
        .string();
}

std::vector<std::string> missingData() {
    std::vector<std::string> missing;
    if (!installed()) return missing;
    const std::string data = dataFolder();
    if (!isFolder(data + "idiomas")) missing.push_back(data + "idiomas/");
    struct stat st {};
    if (::stat((data + "help/index.html").c_str(), &st) != 0)
        missing.push_back(data + "help/index.html");
    return missing;
}

std::string optionsFile() {
    const std::string beside = programFolder() + "options.ini";
    // A built program keeps it beside itself where that folder can be
    // written. An installed one never writes into its installation, even
    // when it could (run as root).
    if (!installed()) {
        if (::access(beside.c_str(), W_OK) == 0) return beside;
        if (::access(beside.c_str(), F_OK) != 0 && ::access(programFolder().c_str(), W_OK) == 0)
            return beside;
    }
    if (const std::string config = configFolder(); !config.empty()) return config + "options.ini";
    // No folder of the user's can be written: the settings live as long as
    // the run, in the private temporary folder.
    if (const std::string temp = pasta_temporaria(); !temp.empty()) return temp + "options.ini";
    return beside;
}

bool optionsKept() {
    const std::string temp = pasta_temporaria();
    const std::string options = optionsFile();
    return temp.empty() || options.compare(0, temp.size(), temp) != 0;
}

} // namespace paths
