#include "app_bootstrap/program_main.h"
#include "app_bootstrap/screen_registry.h"
#include "galleries/gallery_screens.h"

// The product plus every gallery and fixture screen, for scripts/screenshot and the page checks.
int main(int argc, char** argv)
{
    return tolvik::runProgram(argc, argv, [](tolvik::ScreenRegistry& registry) {
        for (tolvik::GalleryScreen& screen : tolvik::galleryScreens())
            registry.add(screen.name, std::move(screen.create));
    });
}
