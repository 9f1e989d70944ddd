#pragma once

#include "terminal_emulator/core/buffer/cell.h"
#include "terminal_emulator/ui/controller.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

class QMouseEvent;

namespace tolvik {

namespace term {
class Terminal;
class TerminalView;
} // namespace term

// A terminal controller that refuses new selections while a press is reported to the program, so
// the view's own drag selection does not start under it.
class HoldableSelectionController final : public term::TerminalController
{
public:
    HoldableSelectionController() : term::TerminalController(std::set<term::PointerInput>{}) {}
    bool acceptsSelection() const override { return !held; }

    bool held = false;
};

// Reports presses, releases, drags and motion over a terminal view to the program, by the rules of
// the execution viewer: only while the user holds the keyboard and the program asked for mouse
// reports, never while Shift, Alt or Ctrl is held (those keep local selection and link clicks);
// Meta adds the report's Control bit. A Ctrl+click released within 18 px opens the link under it.
// Watches the view's viewport without taking its events, so the view's own gestures see them too.
class TerminalMouseReporter final : public QObject
{
public:
    static constexpr double kLinkSlop = 18.0;

    struct Config
    {
        term::TerminalView* view = nullptr; // required; its terminal is read at every event
        HoldableSelectionController* controller = nullptr;
        std::function<bool()> controlling;
        std::function<void(term::CellOffset)> openLinkAt; // an absolute line index
        std::function<void()> requestFocus;
    };

    explicit TerminalMouseReporter(Config config, QObject* parent = nullptr);
    ~TerminalMouseReporter() override;

    bool reporting() const { return _button.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void down(const QMouseEvent& event);
    void move(const QMouseEvent& event);
    void hover(const QMouseEvent& event);
    void up(const QMouseEvent& event);
    void end(const QMouseEvent& event);
    std::optional<term::CellOffset> cellAt(QPointF position, bool clamp = true) const;
    bool takes(Qt::KeyboardModifiers modifiers) const;
    void send(int code, term::CellOffset cell, bool release, Qt::KeyboardModifiers modifiers);
    term::Terminal& terminal() const;

    Config _config;
    QPointer<QObject> _viewport;
    std::optional<int> _button; // the reported press, 0 left, 1 middle, 2 right
    std::optional<term::CellOffset> _lastCell;
    bool _linkWatched = false;
    QPointF _linkDownAt;
};

} // namespace tolvik
