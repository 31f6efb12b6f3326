#include "platform/paths.h"
#include "platform/qtplatform.h"
#include "testutil.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(Paths, TemporaryFolderIsPrivateAndNeverALink) {
    testutil::TempDir runtime, elsewhere;
    const char* old = getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

    std::string folder = paths::pasta_temporaria();
    EXPECT_EQ(folder, runtime.path() + "/cantolux/");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder opened up to others is closed again.
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(paths::pasta_temporaria(), folder);
    stat(folder.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link put in its place (to send our writes elsewhere) is refused.
    rmdir(folder.c_str());
    ASSERT_EQ(symlink(elsewhere.path().c_str(), (runtime.path() + "/cantolux").c_str()), 0);
    std::string other = paths::pasta_temporaria();
    EXPECT_NE(other, folder);
    EXPECT_NE(other.find("cantolux-"), std::string::npos);
    ASSERT_EQ(lstat(other.substr(0, other.size() - 1).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());

    if (saved.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// Without a runtime folder, with the shared one's name taken by someone
// else: every start finds the same private folder, and none piles up.
TEST(Paths, ATakenTemporaryFolderGivesTheSameFolderAtEveryStart) {
    testutil::TempDir shared, cache;
    const std::map<std::string, std::optional<std::string>> names = {
        {"XDG_RUNTIME_DIR", std::nullopt},
        {"TMPDIR", shared.path()},
        {"XDG_CACHE_HOME", cache.path()},
        {"HOME", std::nullopt}};
    std::map<std::string, std::optional<std::string>> saved;
    for (const auto& [name, value] : names) {
        const char* old = getenv(name.c_str());
        saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // Taken: a file of that name (another user's folder is refused alike).
    const std::string taken = shared.file("cantolux-" + std::to_string(getuid()));
    testutil::writeAll(taken, "");
    auto entries = [&] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(shared.path()))
            ++n;
        return n;
    };

    const std::string first = paths::pasta_temporaria();
    EXPECT_EQ(first, cache.path() + "/cantolux/temp/");
    EXPECT_EQ(paths::pasta_temporaria(), first);
    struct stat st {};
    ASSERT_EQ(lstat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(entries(), 1u);

    // No cache folder either: one folder of ours in the shared one, found
    // again by the next start.
    unsetenv("XDG_CACHE_HOME");
    const std::string second = paths::pasta_temporaria();
    EXPECT_EQ(second.rfind(taken + "-", 0), 0u) << second;
    EXPECT_EQ(paths::pasta_temporaria(), second);
    EXPECT_EQ(paths::pasta_temporaria(), second);
    EXPECT_EQ(entries(), 2u);

    for (const auto& [name, value] : saved)
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
}

TEST(Paths, ProgramFolderEndsWithASlash) {
    std::string folder = paths::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(paths::programFile().rfind(folder, 0), 0u);
}

// An installed program cannot write its own folder: the options file then
// lives in the user's configuration folder.
TEST(Paths, OptionsFileBesideAWritableProgramElseInTheUserConfiguration) {
    testutil::TempDir prog, config;
    chmod(prog.path().c_str(), 0755);
    chmod(config.path().c_str(), 0777);
    paths::setProgramFolder(prog.path() + "/");
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    EXPECT_EQ(paths::optionsFile(), prog.path() + "/options.ini");

    auto checkUnwritable = [&] {
        const std::string options = paths::optionsFile();
        return options == config.path() + "/cantolux/options.ini" ? 0 : 1;
    };
    if (getuid() == 0) {
        // Root writes everywhere: ask as an ordinary user in a child process.
        pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(checkUnwritable());
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        chmod(prog.path().c_str(), 0555);
        EXPECT_EQ(checkUnwritable(), 0);
        chmod(prog.path().c_str(), 0755);
    }
    paths::setProgramFolder({});
    unsetenv("XDG_CONFIG_HOME");
}

// An installed program (bin/ beside share/cantolux/) never writes into its
// installation, even when it could; without a folder of the user's its
// options last for the run; an incomplete installation says what it misses.
TEST(Paths, AnInstalledProgramKeepsItsOptionsInTheUsersFolders) {
    testutil::TempDir prefix, home, runtime;
    const std::string bin = prefix.path() + "/bin/";
    const std::string share = prefix.path() + "/share/cantolux/";
    ASSERT_EQ(std::filesystem::create_directories(bin), true);
    ASSERT_EQ(std::filesystem::create_directories(share + "idiomas"), true);
    paths::setProgramFolder(bin);
    const std::string savedRuntime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

    EXPECT_TRUE(paths::installed());
    EXPECT_EQ(paths::dataFolder(), share);
    EXPECT_EQ(paths::optionsFile(), home.path() + "/.config/cantolux/options.ini");
    EXPECT_TRUE(paths::optionsKept());
    EXPECT_EQ(paths::missingData(), std::vector<std::string>{share + "help/index.html"});

    // A HOME that cannot hold folders (here a file): the run's own folder.
    const std::string notAFolder = home.path() + "/file";
    testutil::writeAll(notAFolder, "x");
    setenv("HOME", notAFolder.c_str(), 1);
    EXPECT_EQ(paths::optionsFile(), runtime.path() + "/cantolux/options.ini");
    EXPECT_FALSE(paths::optionsKept());

    // Run from its build folder (its language files beside it), as before.
    ASSERT_EQ(std::filesystem::create_directories(bin + "idiomas"), true);
    EXPECT_FALSE(paths::installed());
    EXPECT_EQ(paths::optionsFile(), bin + "options.ini");
    EXPECT_TRUE(paths::missingData().empty());

    paths::setProgramFolder({});
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

// X11 through XWayland only where the desktop offers both and the user chose
// no platform.
TEST(QtPlatform, X11IsAskedForOnlyOnAWaylandDesktopWithXWayland) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> asked;
    } cases[] = {
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt}, // no XWayland
        {{{"DISPLAY", ":0"}}, std::nullopt},                // plain X
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         std::nullopt}, // the user's choice
        {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        static const std::map<std::string, std::string>* current;
        current = &c.env;
        EXPECT_EQ(qtplatform::preferredPlatform([](const char* name) -> const char* {
                      auto it = current->find(name);
                      return it == current->end() ? nullptr : it->second.c_str();
                  }),
                  c.asked);
    }
}
