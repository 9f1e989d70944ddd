#pragma once

#include "terminal_emulator/core/input/terminal_key.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik::term {

class Terminal;

enum class TerminalTargetPlatform { unknown, linuxDesktop, macOS, windows, android, iOS, fuchsia, web };

// A key press as the input handlers see it; `state` is the terminal, for its modes.
struct TerminalKeyboardEvent
{
    TerminalKey key;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    const Terminal& state;
    bool altBuffer = false;
    TerminalTargetPlatform platform = TerminalTargetPlatform::unknown;
};

// Turns a key into the text the program reads, or none.
using TerminalInputHandler = std::function<std::optional<QString>(const TerminalKeyboardEvent&)>;

// Asks its handlers in order; the first text wins.
struct CascadeInputHandler
{
    std::vector<TerminalInputHandler> handlers;

    std::optional<QString> operator()(const TerminalKeyboardEvent& event) const
    {
        for (const auto& handler : handlers) {
            if (!handler)
                continue;
            if (auto text = handler(event))
                return text;
        }
        return std::nullopt;
    }
};

} // namespace tolvik::term
