// The window tests run inside one application object.
#include "app/application.h"

#include <gtest/gtest.h>

CantoluxApplication* g_app = nullptr;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    CantoluxApplication app(argc, argv);
    g_app = &app;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
