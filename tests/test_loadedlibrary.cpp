#include "platform/loadedlibrary.h"

#include <gtest/gtest.h>

#include <cmath>

// A library loaded on first use: its functions work once found; a library
// or a function that is not there leaves it unusable, with the reason.
TEST(LoadedLibrary, FindsFunctionsAndTellsWhyItCannotBeUsed) {
    loading::LoadedLibrary math("libm.so.6");
    double (*cosine)(double) = nullptr;
    math.find(cosine, "cos");
    ASSERT_TRUE(math.loaded()) << math.error();
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);

    loading::LoadedLibrary missing("libcantolux-no-such-library.so.9");
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(missing.error().find("libcantolux-no-such-library.so.9"), std::string::npos)
        << missing.error();
    void (*none)() = reinterpret_cast<void (*)()>(1);
    missing.find(none, "cos");
    EXPECT_EQ(none, nullptr);

    loading::LoadedLibrary partial("libm.so.6");
    int (*absent)(int) = nullptr;
    partial.find(cosine, "cos");
    partial.find(absent, "cantolux_no_such_function");
    EXPECT_EQ(absent, nullptr);
    EXPECT_FALSE(partial.loaded());
    EXPECT_NE(partial.error().find("cantolux_no_such_function"), std::string::npos);
}
