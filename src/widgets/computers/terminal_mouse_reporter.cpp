#include "widgets/computers/terminal_mouse_reporter.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/mouse/reporter.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/render.h"
#include "terminal_emulator/ui/terminal_view.h"

#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tolvik {

TerminalMouseReporter::TerminalMouseReporter(Config config, QObject* parent)
    : QObject(parent)
    , _config(std::move(config))
{
    QWidget* viewport = _config.view->viewport();
    _viewport = viewport;
    viewport->setMouseTracking(true); // hover reports
    viewport->installEventFilter(this);
}

TerminalMouseReporter::~TerminalMouseReporter()
{
    if (_viewport)
        _viewport->removeEventFilter(this);
    if (_config.controller)
        _config.controller->held = false;
}

term::Terminal& TerminalMouseReporter::terminal() const
{
    return _config.view->terminal();
}

bool TerminalMouseReporter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        down(static_cast<QMouseEvent&>(*event));
        break;
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<QMouseEvent&>(*event);
        if (mouse.buttons() == Qt::NoButton)
            hover(mouse);
        else
            move(mouse);
        break;
    }
    case QEvent::MouseButtonRelease:
        up(static_cast<QMouseEvent&>(*event));
        break;
    default:
        break;
    }
    return false; // the view's own gestures see every event too
}

bool TerminalMouseReporter::takes(Qt::KeyboardModifiers modifiers) const
{
    const bool controlling = _config.controlling && _config.controlling();
    return controlling && terminal().modes.mouse != term::MouseMode::none
        && !(modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier));
}

std::optional<term::CellOffset> TerminalMouseReporter::cellAt(QPointF position, bool clamp) const
{
    const term::CellOffset c = _config.view->renderTerminal().getCellOffset(position);
    const term::Terminal& t = terminal();
    const int row = c.y - (t.buffer().height() - t.rows());
    if (row < 0 && !clamp)
        return std::nullopt;
    return term::CellOffset{c.x, std::clamp(row, 0, t.rows() - 1)};
}

void TerminalMouseReporter::send(int code, term::CellOffset cell, bool release, Qt::KeyboardModifiers modifiers)
{
    const int bits = (modifiers & Qt::MetaModifier) ? 16 : 0;
    if (const std::optional<QString> text =
            term::MouseReporter::encode(terminal().modes.mouseReport, code | bits, cell, release))
        terminal().textInput(*text);
}

void TerminalMouseReporter::down(const QMouseEvent& event)
{
    if (_config.requestFocus)
        _config.requestFocus();
    // Ctrl is this platform's link click.
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (event.buttons() == Qt::LeftButton && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::MetaModifier)) {
        _linkWatched = true;
        _linkDownAt = event.position();
    }
    if (_button || !takes(modifiers))
        return;
    std::optional<int> code;
    if (event.buttons() == Qt::LeftButton)
        code = 0;
    else if (event.buttons() == Qt::MiddleButton)
        code = 1;
    else if (event.buttons() == Qt::RightButton)
        code = 2;
    const std::optional<term::CellOffset> cell = cellAt(event.position(), false);
    if (!code || !cell)
        return; // a press in the scroll-back above the screen stays local
    _button = code;
    _lastCell = cell;
    if (_config.controller) {
        _config.controller->held = true;
        _config.controller->clearSelection();
    }
    send(*code, *cell, false, modifiers);
}

void TerminalMouseReporter::move(const QMouseEvent& event)
{
    if (!_button)
        return;
    const term::MouseMode mode = terminal().modes.mouse;
    if (mode != term::MouseMode::upDownScrollDrag && mode != term::MouseMode::upDownScrollMove)
        return;
    const std::optional<term::CellOffset> cell = cellAt(event.position());
    if (!cell || cell == _lastCell)
        return;
    _lastCell = cell;
    send(*_button + 32, *cell, false, event.modifiers());
}

void TerminalMouseReporter::hover(const QMouseEvent& event)
{
    if (!_config.controlling || !_config.controlling() || terminal().modes.mouse != term::MouseMode::upDownScrollMove)
        return;
    const std::optional<term::CellOffset> cell = cellAt(event.position());
    if (!cell || cell == _lastCell)
        return;
    _lastCell = cell;
    send(35, *cell, false, event.modifiers());
}

void TerminalMouseReporter::up(const QMouseEvent& event)
{
    if (_linkWatched) {
        _linkWatched = false;
        const QPointF delta = event.position() - _linkDownAt;
        if (std::hypot(delta.x(), delta.y()) <= kLinkSlop && _config.openLinkAt)
            _config.openLinkAt(_config.view->renderTerminal().getCellOffset(event.position()));
    }
    end(event);
}

void TerminalMouseReporter::end(const QMouseEvent& event)
{
    if (!_button)
        return;
    const int button = *std::exchange(_button, std::nullopt);
    const std::optional<term::CellOffset> cell = cellAt(event.position());
    const std::optional<term::CellOffset> at = cell ? cell : _lastCell;
    // The view handles this release after the filter: the hold lasts until it has.
    if (_config.controller) {
        QTimer::singleShot(0, this, [this] {
            if (_config.controller)
                _config.controller->held = false;
        });
    }
    const term::MouseMode mode = terminal().modes.mouse;
    const bool reportsRelease = mode != term::MouseMode::clickOnly && mode != term::MouseMode::none;
    if (reportsRelease && at)
        send(button, *at, true, event.modifiers());
}

} // namespace tolvik
