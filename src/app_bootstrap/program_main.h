#pragma once

#include <functional>

namespace tolvik {

class ScreenRegistry;

// Screens a program adds to the registry for --screenshot and --list-screens (the galleries).
using ExtraScreens = std::function<void(ScreenRegistry& registry)>;

// The whole program: arguments, the application, a second start handing its links over.
int runProgram(int argc, char** argv, const ExtraScreens& extraScreens);

} // namespace tolvik
