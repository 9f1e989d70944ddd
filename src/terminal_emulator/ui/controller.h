#pragma once

#include "terminal_emulator/core/buffer/buffer_range.h"
#include "terminal_emulator/ui/terminal_actions.h"
#include "utils/async/alive_token.h"

#include <QColor>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tolvik::term {

class CellAnchor;

// Something that is torn down once: its registered items first, in order, then the finished
// callbacks. Disposing twice does nothing.
class Disposable
{
public:
    virtual ~Disposable();
    Disposable() = default;
    Disposable(const Disposable&) = delete;
    Disposable& operator=(const Disposable&) = delete;

    void registerCallback(std::function<void()> callback) { _callbacks.push_back(std::move(callback)); }
    void dispose();
    bool disposed() const { return _disposed; }

protected:
    virtual void onDispose() { }

private:
    std::vector<std::function<void()>> _callbacks;
    bool _disposed = false;
};

// A coloured range the painter draws over the text (a find match). It owns its two anchors.
class TerminalHighlight final : public Disposable
{
public:
    TerminalHighlight(std::unique_ptr<CellAnchor> start, std::unique_ptr<CellAnchor> end, QColor color);
    ~TerminalHighlight() override;

    const CellAnchor* start() const { return _start.get(); }
    const CellAnchor* end() const { return _end.get(); }
    QColor color() const { return _color; }
    // The range when both anchors still hold their lines, in order.
    std::optional<BufferRangeLine> range() const;

private:
    void onDispose() override;

    std::unique_ptr<CellAnchor> _start;
    std::unique_ptr<CellAnchor> _end;
    QColor _color;
};

enum class PointerInput { tap };

// The selection (two anchors, so it follows its characters while output scrolls) and the
// highlights of one terminal view. Listeners hear every change, also a clear without a selection.
class TerminalController : public TerminalSelectionTarget
{
public:
    explicit TerminalController(std::set<PointerInput> pointerInputs = {PointerInput::tap});
    ~TerminalController() override;
    TerminalController(const TerminalController&) = delete;
    TerminalController& operator=(const TerminalController&) = delete;

    std::optional<BufferRangeLine> selection() const override;
    SelectionMode selectionMode() const { return _mode; }
    // Takes both anchors (the old ones are disposed); notifies.
    void setSelection(std::unique_ptr<CellAnchor> base, std::unique_ptr<CellAnchor> extent,
                      SelectionMode mode) override;
    void setSelection(std::unique_ptr<CellAnchor> base, std::unique_ptr<CellAnchor> extent);
    void clearSelection() override;
    bool isHolding() const override { return !acceptsSelection(); }

    // The caller owns the highlight; disposing or destroying it takes it off the list.
    std::unique_ptr<TerminalHighlight> highlight(std::unique_ptr<CellAnchor> start, std::unique_ptr<CellAnchor> end,
                                                 QColor color);
    const std::vector<TerminalHighlight*>& highlights() const { return _highlights; }

    const std::set<PointerInput>& pointerInputs() const { return _pointerInputs; }
    void setPointerInputs(std::set<PointerInput> inputs) { _pointerInputs = std::move(inputs); }
    bool shouldSendPointerInput(PointerInput input) const { return _pointerInputs.count(input) > 0; }

    int addListener(std::function<void()> listener);
    void removeListener(int id);

protected:
    void notifyListeners();
    // A holding subclass refuses new selections; their anchors are disposed.
    virtual bool acceptsSelection() const { return true; }

private:
    void adopt(std::unique_ptr<CellAnchor> base, std::unique_ptr<CellAnchor> extent);

    std::unique_ptr<CellAnchor> _base;
    std::unique_ptr<CellAnchor> _extent;
    SelectionMode _mode = SelectionMode::line;
    std::set<PointerInput> _pointerInputs;
    std::vector<TerminalHighlight*> _highlights;
    AliveToken _alive;
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    int _nextListener = 1;
};

} // namespace tolvik::term
