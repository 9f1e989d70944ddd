#include "terminal_emulator/ui/terminal_view.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/controller.h"
#include "terminal_emulator/ui/input_map.h"
#include "terminal_emulator/ui/render.h"
#include "terminal_emulator/ui/terminal_actions.h"
#include "utils/time/clock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace tolvik::term {

namespace {

class SystemTerminalClipboard final : public TerminalClipboard
{
public:
    std::optional<QString> text() const override
    {
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    void setText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

} // namespace

TerminalShortcuts defaultTerminalShortcuts()
{
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    return {{QKeySequence(ctrlShift | Qt::Key_C), TerminalIntent::copy},
            {QKeySequence(ctrlShift | Qt::Key_V), TerminalIntent::paste},
            {QKeySequence(ctrlShift | Qt::Key_A), TerminalIntent::selectAll}};
}

TerminalView::TerminalView(Terminal& terminal, TerminalViewOptions options, QWidget* parent)
    : QAbstractScrollArea(parent)
    , _terminal(&terminal)
    , _options(std::move(options))
{
    if (!_options.clipboard) {
        _systemClipboard = std::make_unique<SystemTerminalClipboard>();
        _options.clipboard = _systemClipboard.get();
    }
    if (_options.controller) {
        _controller = _options.controller;
    } else {
        _ownController = std::make_unique<TerminalController>();
        _controller = _ownController.get();
    }
    _actions = std::make_unique<TerminalActions>(*_terminal, *_controller, *_options.clipboard);
    _render = std::make_unique<RenderTerminal>(*_terminal, *_controller, _options.textStyle, _options.theme);
    _render->setAutoResize(_options.autoResize);
    _render->setCursorType(_options.cursorType);
    _render->onNeedsPaint = [this] { requestFrame(); };
    _render->onScrollExtents = [this](double viewport, double maxExtent) { applyScrollExtents(viewport, maxExtent); };
    _render->onEditableRect = [this](QRectF, QRectF caret) {
        _caret = caret.translated(viewport()->pos());
        if (hasFocus() && !_options.readOnly)
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    };
    _render->attach();

    setFrameShape(QFrame::NoFrame);
    setViewportMargins(kMargin, kMargin, kMargin, kMargin);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, _options.theme.background);
    pal.setColor(QPalette::Base, _options.theme.background);
    setPalette(pal);
    syncInputMethod();
    if (_options.autofocus)
        setFocus(Qt::OtherFocusReason);
}

TerminalView::~TerminalView()
{
    _alive.invalidate();
    _render->detach();
}

void TerminalView::requestFrame()
{
    if (!_options.frameScheduler) {
        viewport()->update();
        return;
    }
    if (_frameOpen) {
        _frameDirty = true;
        return;
    }
    viewport()->update();
    _frameOpen = true;
    _frameDirty = false;
    const AliveGuard alive = _alive.guard();
    _options.frameScheduler->singleShot(kFrameMs, [this, alive] {
        if (!alive)
            return;
        _frameOpen = false;
        if (_frameDirty)
            requestFrame();
    });
}

void TerminalView::setTerminal(Terminal& terminal)
{
    if (&terminal == _terminal)
        return;
    _terminal = &terminal;
    _actions = std::make_unique<TerminalActions>(*_terminal, *_controller, *_options.clipboard);
    _render->setTerminal(terminal);
}

void TerminalView::setController(TerminalController* controller)
{
    TerminalController* next = controller;
    std::unique_ptr<TerminalController> own;
    if (!next) {
        if (_ownController)
            return;
        own = std::make_unique<TerminalController>();
        next = own.get();
    }
    if (next == _controller)
        return;
    _render->setController(*next);
    _actions = std::make_unique<TerminalActions>(*_terminal, *next, *_options.clipboard);
    _controller = next;
    _options.controller = controller;
    _ownController = std::move(own); // the view's own one goes once a caller's replaces it
}

void TerminalView::setReadOnly(bool readOnly)
{
    if (readOnly == _options.readOnly)
        return;
    _options.readOnly = readOnly;
    if (readOnly)
        onComposing(std::nullopt);
    syncInputMethod();
}

void TerminalView::syncInputMethod()
{
    setAttribute(Qt::WA_InputMethodEnabled, !_options.readOnly);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void TerminalView::setTheme(const TerminalTheme& theme)
{
    _options.theme = theme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.background);
    pal.setColor(QPalette::Base, theme.background);
    setPalette(pal);
    _render->setTheme(theme);
}

void TerminalView::setTextStyle(const TerminalStyle& style)
{
    _options.textStyle = style;
    _render->setTextStyle(style);
    _render->performLayout(viewport()->size());
}

void TerminalView::setCursorType(TerminalCursorType type)
{
    _options.cursorType = type;
    _render->setCursorType(type);
}

void TerminalView::setShortcuts(std::optional<TerminalShortcuts> shortcuts)
{
    _options.shortcuts = std::move(shortcuts);
}

void TerminalView::requestKeyboard()
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    syncInputMethod();
}

void TerminalView::scrollToBottom()
{
    if (_render->needsLayout())
        _render->performLayout(viewport()->size());
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    _render->setScrollOffset(_render->maxScrollExtent());
}

void TerminalView::applyScrollExtents(double viewport, double maxExtent)
{
    _applyingExtents = true;
    QScrollBar* bar = verticalScrollBar();
    const double line = _render->lineHeight();
    bar->setRange(0, int(std::ceil(maxExtent)));
    bar->setPageStep(std::max(1, int(viewport)));
    bar->setSingleStep(std::max(1, int(line)));
    // The bar's end is the lines' end even where the extent is not a whole pixel.
    const bool atEnd = _render->scrollOffset() >= maxExtent;
    bar->setValue(atEnd ? bar->maximum() : int(std::lround(_render->scrollOffset())));
    _applyingExtents = false;
}

void TerminalView::scrollContentsBy(int, int)
{
    if (_applyingExtents)
        return;
    const int value = verticalScrollBar()->value();
    // The bar holds whole pixels; the end of the bar is the end of the lines.
    _render->setScrollOffset(value >= verticalScrollBar()->maximum() ? _render->maxScrollExtent() : double(value));
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    _render->performLayout(viewport()->size());
}

void TerminalView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), _options.theme.background);
    if (_render->size() != QSizeF(viewport()->size()))
        _render->performLayout(viewport()->size());
    _render->paint(painter);
}

bool TerminalView::event(QEvent* event)
{
    // The terminal's own shortcuts win over the window's actions while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const TerminalShortcuts shortcuts = _options.shortcuts ? *_options.shortcuts : defaultTerminalShortcuts();
        const QKeySequence pressed(key->keyCombination());
        for (const auto& shortcut : shortcuts) {
            if (shortcut.first == pressed) {
                event->accept();
                return true;
            }
        }
    }
    // Tab and Backtab belong to the program, not to focus changes.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        _render->systemFontsDidChange();
    return QAbstractScrollArea::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(*event))
        event->ignore();
    else
        event->accept();
}

void TerminalView::keyReleaseEvent(QKeyEvent* event)
{
    handleKey(*event);
    event->accept();
}

bool TerminalView::runShortcut(QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    const TerminalShortcuts shortcuts = _options.shortcuts ? *_options.shortcuts : defaultTerminalShortcuts();
    const QKeySequence pressed(event.keyCombination());
    for (const auto& [sequence, intent] : shortcuts) {
        if (sequence != pressed)
            continue;
        switch (intent) {
        case TerminalIntent::copy: _actions->copy(); break;
        case TerminalIntent::paste:
            _actions->paste();
            scrollToBottom();
            break;
        case TerminalIntent::selectAll: _actions->selectAll(); break;
        }
        return true;
    }
    return false;
}

bool TerminalView::handleKey(QKeyEvent& event)
{
    // During a composition every key belongs to the input method.
    if (_composingText && !_composingText->isEmpty())
        return true;
    if (_options.onKeyEvent) {
        const TerminalKeyResult result = _options.onKeyEvent(event);
        if (result != TerminalKeyResult::ignored)
            return true;
    }
    if (runShortcut(event))
        return true;
    if (event.type() == QEvent::KeyRelease)
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (const std::optional<TerminalKey> key = keyToTerminalKey(event.key(), modifiers)) {
        if (_terminal->keyInput(*key, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier,
                                modifiers & Qt::AltModifier)) {
            scrollToBottom();
            return true;
        }
    }
    // Without an input method, typed characters arrive with the key.
    const QString text = event.text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    if (!_options.readOnly && printable && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        onInsert(text);
        return true;
    }
    return false;
}

void TerminalView::onInsert(const QString& text)
{
    // An empty commit only ends a composition; it is no input of the user's.
    if (text.isEmpty())
        return;
    Q_EMIT userInput();
    if (const std::optional<TerminalKey> key = charToTerminalKey(text.trimmed())) {
        if (_terminal->keyInput(*key)) {
            scrollToBottom();
            return;
        }
    }
    _terminal->textInput(text);
    scrollToBottom();
}

void TerminalView::onComposing(const std::optional<QString>& text)
{
    if (text)
        Q_EMIT userInput();
    if (text == _composingText)
        return;
    _composingText = text;
    _render->setComposingText(text);
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    if (_options.readOnly) {
        event->ignore();
        return;
    }
    if (!event->preeditString().isEmpty()) {
        onComposing(event->preeditString());
    } else {
        onComposing(std::nullopt);
        onInsert(event->commitString());
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return !_options.readOnly;
    case Qt::ImCursorRectangle: return _caret.toRect();
    case Qt::ImSurroundingText: return QString();
    case Qt::ImCurrentSelection: return QString();
    case Qt::ImCursorPosition: return 0;
    case Qt::ImAnchorPosition: return 0;
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhEmailCharactersOnly);
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TerminalView::onTapDown()
{
    if (_controller->selection()) {
        _controller->clearSelection();
        return;
    }
    requestKeyboard();
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    _lastPointerPosition = pos;
    const bool sendTaps = !_options.readOnly && _controller->shouldSendPointerInput(PointerInput::tap);
    if (event->button() == Qt::LeftButton) {
        _leftDown = true;
        _dragging = false;
        _dragStart = pos;
        if (sendTaps)
            _render->mouseEvent(TerminalMouseButton::left, TerminalMouseButtonState::down, pos);
        onTapDown();
        const qint64 now = qint64(event->timestamp());
        if (_lastTapOffset && now - _lastTapUpMs <= kDoubleTapMs
            && std::hypot(event->globalPosition().x() - _lastTapOffset->x(),
                          event->globalPosition().y() - _lastTapOffset->y())
                   <= kDoubleTapSlop) {
            _lastTapOffset.reset();
            _isDoubleTap = true;
            _render->selectWord(pos);
        }
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        // A middle tap goes to the program as a right one.
        if (sendTaps)
            _render->mouseEvent(TerminalMouseButton::right, TerminalMouseButtonState::down, pos);
    }
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    if (!_leftDown || _isDoubleTap) {
        event->accept();
        return;
    }
    const QPointF pos = event->position();
    if (!_dragging) {
        if ((pos - _dragStart).manhattanLength() < 4) {
            event->accept();
            return;
        }
        _dragging = true;
        _render->selectCharacters(_dragStart);
    }
    _render->selectCharacters(_dragStart, pos);
    event->accept();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const bool sendTaps = !_options.readOnly && _controller->shouldSendPointerInput(PointerInput::tap);
    if (event->button() == Qt::LeftButton) {
        _leftDown = false;
        if (_dragging) {
            _dragging = false;
        } else {
            if (!_isDoubleTap) {
                if (sendTaps)
                    _render->mouseEvent(TerminalMouseButton::left, TerminalMouseButtonState::up, pos);
                _lastTapOffset = event->globalPosition();
                _lastTapUpMs = qint64(event->timestamp());
            }
        }
        _isDoubleTap = false;
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        if (sendTaps)
            _render->mouseEvent(TerminalMouseButton::right, TerminalMouseButtonState::up, pos);
    }
    event->accept();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press before it already counted the second tap, by its own timing.
    event->accept();
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    if (!_terminal->isUsingAltBuffer()) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    _lastPointerPosition = event->position();
    const double line = _render->lineHeight();
    double delta = 0;
    if (!event->pixelDelta().isNull())
        delta = -event->pixelDelta().y();
    else
        delta = -event->angleDelta().y() / 120.0 * line; // a notch is one line
    stepAltScroll(_altScrollPixels + delta);
    event->accept();
}

void TerminalView::stepAltScroll(double pixels)
{
    _altScrollPixels = pixels;
    const int index = int(std::trunc(pixels / _render->lineHeight()));
    if (index == _lastLineIndex)
        return;
    const bool up = index < _lastLineIndex;
    _lastLineIndex = index;
    sendScrollEvent(up);
}

void TerminalView::sendScrollEvent(bool up)
{
    const CellOffset cell = _render->getCellOffset(_lastPointerPosition);
    if (_terminal->mouseInput(up ? TerminalMouseButton::wheelUp : TerminalMouseButton::wheelDown,
                              TerminalMouseButtonState::down, cell))
        return;
    _terminal->keyInput(up ? TerminalKey::arrowUp : TerminalKey::arrowDown);
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    _render->setFocused(true);
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    _render->setFocused(false);
}

} // namespace tolvik::term
