#include "platform/paths.h"
#include "testutil.h"

#include <cstdlib>
#include <gtest/gtest.h>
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
