#pragma once

#include "terminal_emulator/core/buffer/cell.h"
#include "terminal_emulator/core/mouse/terminal_mouse.h"
#include "terminal_emulator/ui/palette.h"
#include "terminal_emulator/ui/terminal_style.h"

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace tolvik::term {

class Terminal;
class TerminalController;
class TerminalImagePainter;
class TerminalPainter;

// Columns and rows of whole cells.
struct TerminalSize
{
    int width = 0;
    int height = 0;
    bool operator==(const TerminalSize&) const = default;
};

// The cell under a point: columns from the left inset, lines from the top inset plus the
// scroll offset, each truncated and clamped into the grid.
CellOffset terminalCellAt(QPointF point, QSizeF cell, const QMarginsF& padding, double scrollOffset, int columns,
                          int lineCount);

// Lays out and paints one terminal inside a vertically scrolling view: keeps the scroll stuck
// to the bottom while output arrives, resizes the emulator to the cells that fit, and paints
// text, images, cursor, composing text, highlights and the selection, in that order. The view
// owns the scroll bar; this box tells it the extents and reads the position back.
class RenderTerminal
{
public:
    RenderTerminal(Terminal& terminal, TerminalController& controller, TerminalStyle style, TerminalTheme theme,
                   double textScale = 1.0);
    ~RenderTerminal();
    RenderTerminal(const RenderTerminal&) = delete;
    RenderTerminal& operator=(const RenderTerminal&) = delete;

    // Starts and stops listening to the terminal and the controller.
    void attach();
    void detach();
    bool attached() const { return _attached; }

    Terminal& terminal() const { return *_terminal; }
    TerminalController& controller() const { return *_controller; }
    void setTerminal(Terminal& terminal);
    void setController(TerminalController& controller);
    void setPadding(const QMarginsF& padding);
    void setAutoResize(bool autoResize);
    void setTextStyle(const TerminalStyle& style);
    void setTextScale(double scale);
    void setTheme(const TerminalTheme& theme);
    void setFocused(bool focused);
    void setCursorType(TerminalCursorType type);
    void setComposingText(const std::optional<QString>& text);
    const std::optional<QString>& composingText() const { return _composingText; }
    const QMarginsF& padding() const { return _padding; }
    bool focused() const { return _focused; }
    TerminalCursorType cursorType() const { return _cursorType; }

    // Told whenever the box wants a new layout or picture; the view schedules an update.
    std::function<void()> onNeedsPaint;
    // Told after layout: the viewport's height and the largest scroll offset.
    std::function<void(double viewport, double maxExtent)> onScrollExtents;
    // Told the cursor's editable rectangle and caret rectangle in the box's coordinates.
    std::function<void(QRectF editable, QRectF caret)> onEditableRect;

    // The user's scroll: stick to the bottom again once at the end.
    void setScrollOffset(double pixels);
    double scrollOffset() const { return _scroll; }
    double maxScrollExtent() const { return _maxExtent; }
    bool stickToBottom() const { return _stickToBottom; }

    void performLayout(QSizeF size);
    bool needsLayout() const { return _needsLayout; }
    void markNeedsLayout();
    void markNeedsPaint();
    // Lays out first when needed.
    void paint(QPainter& painter);
    void systemFontsDidChange();
    int paintCount() const { return _paintCount; }

    QSizeF size() const { return _size; }
    QSizeF cellSize() const;
    double lineHeight() const { return cellSize().height(); }
    std::optional<TerminalSize> viewportSize() const { return _viewportSize; }
    QPointF cursorOffset() const;
    CellOffset getCellOffset(QPointF position) const;
    bool mouseEvent(TerminalMouseButton button, TerminalMouseButtonState state, QPointF position);
    void selectWord(QPointF from, std::optional<QPointF> to = std::nullopt);
    void selectCharacters(QPointF from, std::optional<QPointF> to = std::nullopt);

    TerminalPainter& painter() const { return *_painter; }
    TerminalImagePainter& imagePainter();
    // Swaps the image decoder (tests decide when decodes end); before the first paint.
    void setImagePainterFactory(std::function<std::unique_ptr<TerminalImagePainter>(std::function<void()>)> factory);

private:
    void resizeTerminal();
    void reportEditableRect();
    void paintComposingText(QPainter& painter, QPointF at);
    void paintRanges(QPainter& painter, int first, int last);

    Terminal* _terminal;
    TerminalController* _controller;
    std::unique_ptr<TerminalPainter> _painter;
    std::unique_ptr<TerminalImagePainter> _imagePainter;
    std::function<std::unique_ptr<TerminalImagePainter>(std::function<void()>)> _imagePainterFactory;
    QMarginsF _padding;
    bool _autoResize = true;
    bool _focused = false;
    TerminalCursorType _cursorType = TerminalCursorType::block;
    std::optional<QString> _composingText;
    std::optional<TerminalSize> _viewportSize;
    QSizeF _size;
    double _scroll = 0;
    double _maxExtent = 0;
    bool _stickToBottom = true;
    bool _needsLayout = true;
    bool _painted = false;
    bool _attached = false;
    int _paintCount = 0;
    int _terminalListener = 0;
    int _controllerListener = 0;
};

} // namespace tolvik::term
