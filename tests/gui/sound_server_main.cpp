// The tests through a real sound server: SDL's PulseAudio output.
#include "app/application.h"

#include <gtest/gtest.h>

CantoluxApplication* g_app = nullptr;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    CantoluxApplication app(argc, argv);
    g_app = &app;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
