#include "terminal_emulator/ui/controller.h"

#include "terminal_emulator/core/buffer/cell_anchor.h"

#include <algorithm>

namespace tolvik::term {

Disposable::~Disposable() = default;

void Disposable::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    onDispose();
    auto callbacks = std::move(_callbacks);
    for (auto& callback : callbacks)
        callback();
}

TerminalHighlight::TerminalHighlight(std::unique_ptr<CellAnchor> start, std::unique_ptr<CellAnchor> end, QColor color)
    : _start(std::move(start))
    , _end(std::move(end))
    , _color(color)
{
}

TerminalHighlight::~TerminalHighlight()
{
    dispose();
}

std::optional<BufferRangeLine> TerminalHighlight::range() const
{
    if (!_start || !_end || !_start->attached() || !_end->attached())
        return std::nullopt;
    return BufferRangeLine{_start->offset(), _end->offset()}.normalized();
}

void TerminalHighlight::onDispose()
{
    _start.reset();
    _end.reset();
}

TerminalController::TerminalController(std::set<PointerInput> pointerInputs)
    : _pointerInputs(std::move(pointerInputs))
{
}

TerminalController::~TerminalController()
{
    _alive.invalidate();
}

std::optional<BufferRangeLine> TerminalController::selection() const
{
    if (!_base || !_extent || !_base->attached() || !_extent->attached())
        return std::nullopt;
    return BufferRangeLine{_base->offset(), _extent->offset()};
}

void TerminalController::adopt(std::unique_ptr<CellAnchor> base, std::unique_ptr<CellAnchor> extent)
{
    _base = std::move(base);
    _extent = std::move(extent);
}

void TerminalController::setSelection(std::unique_ptr<CellAnchor> base, std::unique_ptr<CellAnchor> extent,
                                      SelectionMode mode)
{
    if (!acceptsSelection())
        return; // the refused anchors go with the arguments
    adopt(std::move(base), std::move(extent));
    _mode = mode;
    notifyListeners();
}

void TerminalController::setSelection(std::unique_ptr<CellAnchor> base, std::unique_ptr<CellAnchor> extent)
{
    setSelection(std::move(base), std::move(extent), _mode);
}

void TerminalController::clearSelection()
{
    adopt(nullptr, nullptr);
    notifyListeners();
}

std::unique_ptr<TerminalHighlight> TerminalController::highlight(std::unique_ptr<CellAnchor> start,
                                                                 std::unique_ptr<CellAnchor> end, QColor color)
{
    auto highlight = std::make_unique<TerminalHighlight>(std::move(start), std::move(end), color);
    TerminalHighlight* raw = highlight.get();
    _highlights.push_back(raw);
    const AliveGuard alive = _alive.guard();
    raw->registerCallback([this, raw, alive] {
        if (!alive.isAlive())
            return;
        _highlights.erase(std::remove(_highlights.begin(), _highlights.end(), raw), _highlights.end());
        notifyListeners();
    });
    notifyListeners();
    return highlight;
}

int TerminalController::addListener(std::function<void()> listener)
{
    const int id = _nextListener++;
    _listeners.emplace_back(id, std::move(listener));
    return id;
}

void TerminalController::removeListener(int id)
{
    _listeners.erase(std::remove_if(_listeners.begin(), _listeners.end(), [id](const auto& l) { return l.first == id; }),
                     _listeners.end());
}

void TerminalController::notifyListeners()
{
    const auto listeners = _listeners; // a listener may remove itself
    for (const auto& listener : listeners)
        listener.second();
}

} // namespace tolvik::term
