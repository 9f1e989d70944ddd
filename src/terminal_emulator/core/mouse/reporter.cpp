#include "terminal_emulator/core/mouse/reporter.h"

#include "terminal_emulator/core/terminal.h"

namespace tolvik::term {

namespace {

const QString kMouseEsc = QStringLiteral("\x1b");

// The report of the standard handlers, before the wheel codes are corrected.
std::optional<QString> standardReport(const TerminalMouseEvent& event)
{
    return defaultMouseHandler()(event);
}

} // namespace

int MouseReporter::buttonId(TerminalMouseButton button)
{
    switch (button) {
    case TerminalMouseButton::left: return 0;
    case TerminalMouseButton::middle: return 1;
    case TerminalMouseButton::right: return 2;
    case TerminalMouseButton::wheelUp: return 68;
    case TerminalMouseButton::wheelDown: return 69;
    case TerminalMouseButton::wheelLeft: return 70;
    case TerminalMouseButton::wheelRight: return 71;
    }
    return 0;
}

bool MouseReporter::isWheel(TerminalMouseButton button)
{
    return button == TerminalMouseButton::wheelUp || button == TerminalMouseButton::wheelDown
        || button == TerminalMouseButton::wheelLeft || button == TerminalMouseButton::wheelRight;
}

std::optional<QString> MouseReporter::encode(MouseReportMode mode, int code, CellOffset cell, bool release)
{
    if (code < 0 || cell.x < 0 || cell.y < 0)
        return std::nullopt;
    const int b = (release ? (code | 3) : code) + 32;
    switch (mode) {
    case MouseReportMode::normal:
    case MouseReportMode::utf: {
        const int limit = mode == MouseReportMode::normal ? kNormalLimit : kUtfLimit;
        const int x = cell.x + 33;
        const int y = cell.y + 33;
        if (b > limit || x > limit || y > limit)
            return std::nullopt;
        return kMouseEsc + QStringLiteral("[M") + QChar(b) + QChar(x) + QChar(y);
    }
    case MouseReportMode::sgr:
        return kMouseEsc + QStringLiteral("[<%1;%2;%3%4")
                          .arg(code)
                          .arg(cell.x + 1)
                          .arg(cell.y + 1)
                          .arg(release ? QLatin1Char('m') : QLatin1Char('M'));
    case MouseReportMode::urxvt:
        return kMouseEsc + QStringLiteral("[%1;%2;%3M").arg(b).arg(cell.x + 1).arg(cell.y + 1);
    }
    return std::nullopt;
}

std::optional<QString> MouseReporter::report(TerminalMouseButton button, TerminalMouseButtonState state,
                                             CellOffset cell, MouseReportMode mode)
{
    return encode(mode, buttonId(button), cell, state == TerminalMouseButtonState::up);
}

TerminalMouseHandler clickMouseHandler()
{
    return [](const TerminalMouseEvent& event) -> std::optional<QString> {
        if (event.terminal.modes.mouse != MouseMode::clickOnly || event.buttonState != TerminalMouseButtonState::down
            || MouseReporter::buttonId(event.button) >= 3)
            return std::nullopt;
        return MouseReporter::report(event.button, event.buttonState, event.position, event.terminal.modes.mouseReport);
    };
}

TerminalMouseHandler upDownMouseHandler()
{
    return [](const TerminalMouseEvent& event) -> std::optional<QString> {
        const MouseMode mode = event.terminal.modes.mouse;
        if (mode != MouseMode::upDownScroll && mode != MouseMode::upDownScrollDrag && mode != MouseMode::upDownScrollMove)
            return std::nullopt;
        if (event.buttonState == TerminalMouseButtonState::up && MouseReporter::isWheel(event.button))
            return std::nullopt;
        return MouseReporter::report(event.button, event.buttonState, event.position, event.terminal.modes.mouseReport);
    };
}

CascadeMouseHandler defaultMouseHandler()
{
    return CascadeMouseHandler{{clickMouseHandler(), upDownMouseHandler()}};
}

TerminalMouseHandler wheelFixedMouseHandler()
{
    return [](const TerminalMouseEvent& event) -> std::optional<QString> {
        std::optional<QString> answer = standardReport(event);
        if (!answer || !MouseReporter::isWheel(event.button))
            return answer;
        const int c = MouseReporter::buttonId(event.button);
        QString text = *answer;
        switch (event.terminal.modes.mouseReport) {
        case MouseReportMode::sgr: {
            const QString from = kMouseEsc + QStringLiteral("[<%1;").arg(c);
            const qsizetype at = text.indexOf(from);
            if (at >= 0)
                text.replace(at, from.size(), kMouseEsc + QStringLiteral("[<%1;").arg(c - 4));
            return text;
        }
        case MouseReportMode::urxvt: {
            const QString from = kMouseEsc + QStringLiteral("[%1;").arg(c + 32);
            const qsizetype at = text.indexOf(from);
            if (at >= 0)
                text.replace(at, from.size(), kMouseEsc + QStringLiteral("[%1;").arg(c + 28));
            return text;
        }
        case MouseReportMode::normal:
        case MouseReportMode::utf:
            if (text.size() >= 4)
                text[3] = QChar(c + 28);
            return text;
        }
        return std::nullopt;
    };
}

} // namespace tolvik::term
