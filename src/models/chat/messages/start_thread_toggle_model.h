#pragma once

#include <functional>

namespace tolvik {

// What the start-a-thread toggle above the composer shows and does.
struct StartThreadToggleModel
{
    bool mode = false;
    std::function<void(bool)> onChanged;
    bool privateValue = false;
    // None: no Shared/Private choice (embed rooms).
    std::function<void(bool)> setPrivate;
    bool nested = false;        // the room is itself a thread
    bool sourceIsPrivate = false;
};

} // namespace tolvik
