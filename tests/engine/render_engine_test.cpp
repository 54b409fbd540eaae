#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/render_engine.h"

namespace {

// A scene without layers must not reach the program composer; nothing else is
// touched, so this needs no OpenCL device.
TEST(RenderEngine, SceneWithoutLayersIsRefused) {
    RenderEngine engine;
    Scene scene;
    scene.width = 37;
    scene.height = 21;
    try {
        engine.reset(scene);
        FAIL() << "reset accepted a scene without layers";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "scene has no layers");
    }
    EXPECT_FALSE(engine.initialised);
    EXPECT_TRUE(engine.state->active_device_name.empty());
}

}  // namespace
