#include "platform/linux/display_gl.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A desktop with a GPU: an X server with direct rendering and a DRM node the user can open.
DisplayGlFacts displayGlGpuDesktop()
{
    DisplayGlFacts facts;
    facts.platform = QStringLiteral("xcb");
    facts.gpuDevice = true;
    facts.xDirectRendering = true;
    return facts;
}

TEST(DisplayGl, SoftwareOnlyWhereTheDriverCanOnlyRenderInSoftwareAndGpuGlKeptElsewhere)
{
    const struct
    {
        const char* what;
        void (*change)(DisplayGlFacts&);
        bool softwareOnly;
    } cases[] = {
        {"a GPU desktop on X11", [](DisplayGlFacts&) {}, false},
        {"Xvfb or VNC: no direct rendering", [](DisplayGlFacts& f) { f.xDirectRendering = false; }, true},
        {"the X server not asked", [](DisplayGlFacts& f) { f.xDirectRendering.reset(); }, false},
        {"no GPU device", [](DisplayGlFacts& f) { f.gpuDevice = false; }, true},
        {"LIBGL_ALWAYS_SOFTWARE=1", [](DisplayGlFacts& f) { f.alwaysSoftware = "1"; }, true},
        {"LIBGL_ALWAYS_SOFTWARE=true", [](DisplayGlFacts& f) { f.alwaysSoftware = "true"; }, true},
        {"LIBGL_ALWAYS_SOFTWARE=0", [](DisplayGlFacts& f) { f.alwaysSoftware = "0"; }, false},
        {"LIBGL_ALWAYS_SOFTWARE empty", [](DisplayGlFacts& f) { f.alwaysSoftware = ""; }, false},
        {"GALLIUM_DRIVER=llvmpipe", [](DisplayGlFacts& f) { f.galliumDriver = "llvmpipe"; }, true},
        {"GALLIUM_DRIVER=softpipe", [](DisplayGlFacts& f) { f.galliumDriver = "softpipe"; }, true},
        {"GALLIUM_DRIVER=radeonsi", [](DisplayGlFacts& f) { f.galliumDriver = "radeonsi"; }, false},
        {"Wayland with a GPU", [](DisplayGlFacts& f) { f.platform = QStringLiteral("wayland"); f.xDirectRendering.reset(); }, false},
        {"Wayland without a GPU device",
         [](DisplayGlFacts& f) {
             f.platform = QStringLiteral("wayland-egl");
             f.xDirectRendering.reset();
             f.gpuDevice = false;
         },
         true},
        // Offscreen pictures never need the GPU, whatever the machine has.
        {"offscreen on a GPU desktop", [](DisplayGlFacts& f) { f.platform = QStringLiteral("offscreen"); }, true},
        {"another platform without a GPU device",
         [](DisplayGlFacts& f) {
             f.platform = QStringLiteral("eglfs");
             f.gpuDevice = false;
         },
         false},
    };
    for (const auto& test : cases) {
        DisplayGlFacts facts = displayGlGpuDesktop();
        test.change(facts);
        EXPECT_EQ(displayGlIsSoftwareOnly(facts), test.softwareOnly) << test.what;
    }
}

} // namespace
} // namespace tolvik
