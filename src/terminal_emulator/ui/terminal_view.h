#pragma once

#include "terminal_emulator/ui/palette.h"
#include "terminal_emulator/ui/terminal_style.h"
#include "utils/async/alive_token.h"

#include <QAbstractScrollArea>
#include <QKeySequence>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QKeyEvent;

namespace tolvik {
class Scheduler;
}

namespace tolvik::term {

class RenderTerminal;
class Terminal;
class TerminalActions;
class TerminalClipboard;
class TerminalController;

enum class TerminalIntent { copy, paste, selectAll };
using TerminalShortcuts = std::vector<std::pair<QKeySequence, TerminalIntent>>;

// Ctrl+Shift+C, V and A: Ctrl with a letter belongs to the program.
TerminalShortcuts defaultTerminalShortcuts();

enum class TerminalKeyResult { ignored, handled, skipRemainingHandlers };

struct TerminalViewOptions
{
    // None: the view makes and owns one that sends taps to the terminal.
    TerminalController* controller = nullptr;
    TerminalTheme theme;
    TerminalStyle textStyle;
    // Resize the emulator to the whole cells that fit.
    bool autoResize = true;
    bool autofocus = false;
    // No input method and no taps to the program; keys still reach it.
    bool readOnly = false;
    TerminalCursorType cursorType = TerminalCursorType::block;
    std::optional<TerminalShortcuts> shortcuts; // none: the default ones
    // First look at every key event.
    std::function<TerminalKeyResult(QKeyEvent&)> onKeyEvent;
    // None: the system clipboard.
    TerminalClipboard* clipboard = nullptr;
    // When given, repaints are held to one a frame however fast output arrives; none paints at
    // every request (Qt still merges the requests of one turn).
    Scheduler* frameScheduler = nullptr;
};

// Shows one terminal over its lines and lets the user work with it: keys go to the key
// handler, the shortcuts, then the emulator, then as text; the input method composes at the
// cursor; taps, double taps and drags select; on the alternate screen the wheel reaches the
// program one line at a time. Stays at the bottom while output arrives.
class TerminalView final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int kMargin = 8;
    static constexpr int kDoubleTapMs = 300;
    static constexpr double kDoubleTapSlop = 100;
    static constexpr int kFrameMs = 16;

    TerminalView(Terminal& terminal, TerminalViewOptions options, QWidget* parent = nullptr);
    ~TerminalView() override;

    RenderTerminal& renderTerminal() const { return *_render; }
    TerminalController& controller() const { return *_controller; }
    Terminal& terminal() const { return *_terminal; }
    const std::optional<QString>& composingText() const { return _composingText; }
    bool readOnly() const { return _options.readOnly; }

    void setTerminal(Terminal& terminal);
    // None: the view's own controller (made again when needed); a caller's is never deleted.
    void setController(TerminalController* controller);
    void setReadOnly(bool readOnly);
    void setTheme(const TerminalTheme& theme);
    void setTextStyle(const TerminalStyle& style);
    void setCursorType(TerminalCursorType type);
    void setShortcuts(std::optional<TerminalShortcuts> shortcuts);
    void setOnKeyEvent(std::function<TerminalKeyResult(QKeyEvent&)> handler) { _options.onKeyEvent = std::move(handler); }

    // Focuses the view so typed text reaches the terminal.
    void requestKeyboard();
    void scrollToBottom();
    // The caret rectangle last reported, in this widget's coordinates.
    QRectF caretRect() const { return _caret; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    // Typed or composed text, or an input action: the user is at this terminal.
    void userInput();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool handleKey(QKeyEvent& event);
    bool runShortcut(QKeyEvent& event);
    void onInsert(const QString& text);
    void onComposing(const std::optional<QString>& text);
    void onTapDown();
    void sendScrollEvent(bool up);
    void stepAltScroll(double pixels);
    void applyScrollExtents(double viewport, double maxExtent);
    void syncInputMethod();
    void requestFrame();

    Terminal* _terminal;
    TerminalViewOptions _options;
    std::unique_ptr<TerminalController> _ownController;
    TerminalController* _controller = nullptr;
    std::unique_ptr<TerminalClipboard> _systemClipboard;
    std::unique_ptr<TerminalActions> _actions;
    std::unique_ptr<RenderTerminal> _render;
    std::optional<QString> _composingText;
    QRectF _caret;
    bool _applyingExtents = false;
    bool _frameOpen = false;  // a frame's time is running
    bool _frameDirty = false; // asked for a repaint within it
    AliveToken _alive;

    // Gestures.
    std::optional<QPointF> _lastTapOffset;
    qint64 _lastTapUpMs = 0;
    bool _isDoubleTap = false;
    bool _leftDown = false;
    bool _dragging = false;
    QPointF _dragStart;

    // The alternate screen's unbounded scroller: the wheel is read there at each event, so
    // leaving the alternate screen gives the wheel back to the scroll-back at once.
    double _altScrollPixels = 0;
    int _lastLineIndex = 0;
    QPointF _lastPointerPosition;
};

} // namespace tolvik::term
