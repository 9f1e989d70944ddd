#pragma once

#include "terminal_emulator/core/buffer/cell.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik::term {

class Terminal;

enum class MouseMode { none, clickOnly, upDownScroll, upDownScrollDrag, upDownScrollMove };
enum class MouseReportMode { normal, utf, sgr, urxvt };
enum class TerminalMouseButton { left, right, middle, wheelUp, wheelDown, wheelLeft, wheelRight };
enum class TerminalMouseButtonState { down, up };

struct TerminalMouseEvent
{
    TerminalMouseButton button;
    TerminalMouseButtonState buttonState;
    CellOffset position;
    const Terminal& terminal;
};

// Turns a mouse event into the report the program reads, or none.
using TerminalMouseHandler = std::function<std::optional<QString>(const TerminalMouseEvent&)>;

struct CascadeMouseHandler
{
    std::vector<TerminalMouseHandler> handlers;

    std::optional<QString> operator()(const TerminalMouseEvent& event) const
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
