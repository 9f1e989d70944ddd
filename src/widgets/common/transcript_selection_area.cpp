#include "widgets/common/transcript_selection_area.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/calls/transcript_view_texts.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/widget_of.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace tolvik {

TranscriptPaging::TranscriptPaging(KeyedList* list)
    : QObject(list), _list(list)
{
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    // Keys reach the list's rows first: catch them on the way up from any child.
    connect(list, &QObject::destroyed, this, [this] { _list = nullptr; });
}

bool TranscriptPaging::focusKeepsPageKeys(const QWidget* focus) const
{
    for (const QWidget* at = focus; at; at = at->parentWidget()) {
        if (const auto* line = qobject_cast<const QLineEdit*>(at))
            return !line->isReadOnly();
        if (const auto* text = qobject_cast<const QTextEdit*>(at); text && !text->isReadOnly())
            return true;
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(at); plain && !plain->isReadOnly())
            return true;
        if (at == _list)
            return false;
        if (const auto* scroller = qobject_cast<const QAbstractScrollArea*>(at);
            scroller && scroller->verticalScrollBar()->maximum() > 0)
            return true;
    }
    return false;
}

bool TranscriptPaging::handleKey(const QKeyEvent& event, const QWidget* focus)
{
    if (!_list)
        return false;
    TranscriptPageKey key;
    key.direction = event.key() == Qt::Key_PageUp ? -1 : event.key() == Qt::Key_PageDown ? 1 : 0;
    key.release = event.type() == QEvent::KeyRelease;
    key.attached = _list->count() > 0 && _list->isVisible();
    key.modifier = (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                   != Qt::NoModifier;
    key.focusKeepsKeys = key.direction != 0 && focusKeepsPageKeys(focus);
    const int direction = transcriptPageDirection(key);
    if (direction == 0)
        return false;
    QScrollBar* bar = _list->verticalScrollBar();
    bar->triggerAction(direction < 0 ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    return true;
}

bool TranscriptPaging::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) && event->type() == QEvent::KeyPress
            && handleKey(*key, QApplication::focusWidget())) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Draws the rows a drag across rows selected, over the rows, taking no input.
class TranscriptSelectionArea::Overlay final : public QWidget
{
public:
    Overlay(TranscriptSelectionArea& area, QWidget* viewport) : QWidget(viewport), _area(area)
    {
        setObjectName(QStringLiteral("transcriptSelectionOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!_area._list)
            return;
        QColor fill = currentTokens().color(ColorRole::Accent);
        fill.setAlphaF(0.16);
        QPainter painter(this);
        for (const QString& key : _area.selectedKeys()) {
            const QRect box = _area._list->rowRect(key);
            if (box.intersects(rect()))
                painter.fillRect(box, fill);
        }
    }

private:
    TranscriptSelectionArea& _area;
};

TranscriptSelectionArea::TranscriptSelectionArea(KeyedList* list, TranscriptSelectionRows rows)
    : QObject(list), _list(list), _rows(std::move(rows))
{
    setObjectName(QStringLiteral("transcriptSelectionArea"));
    _paging = new TranscriptPaging(list);
    _overlay = new Overlay(*this, list->viewport());
    // Rows take the mouse before the list does: presses and drags are watched on their way in.
    qApp->installEventFilter(this);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateOverlay(); });
}

TranscriptSelectionArea::~TranscriptSelectionArea()
{
    qApp->removeEventFilter(this);
}

QStringList TranscriptSelectionArea::selectedKeys() const
{
    if (!_list || _fromKey.isEmpty() || _toKey.isEmpty() || _fromKey == _toKey)
        return {};
    int from = _list->indexOf(_fromKey);
    int to = _list->indexOf(_toKey);
    if (from < 0 || to < 0)
        return {};
    if (from > to)
        std::swap(from, to);
    QStringList keys;
    for (int i = from; i <= to; ++i) {
        const QString key = _list->keyAt(i);
        if (_rows.plainText && !_rows.plainText(key).trimmed().isEmpty())
            keys << key;
    }
    return keys;
}

QString TranscriptSelectionArea::selectedText() const
{
    const QStringList keys = selectedKeys();
    if (!keys.isEmpty()) {
        QStringList blocks;
        for (const QString& key : keys)
            blocks << _rows.plainText(key).trimmed();
        return blocks.join(QStringLiteral("\n\n"));
    }
    if (!_list || !_rows.selectedText)
        return {};
    // Within one row: that row's own selection.
    for (const QString& key : _list->liveKeys()) {
        if (QWidget* row = _list->rowForKey(key)) {
            const QString text = _rows.selectedText(row);
            if (!text.isEmpty())
                return text;
        }
    }
    return {};
}

bool TranscriptSelectionArea::copySelection()
{
    const QString text = selectedText();
    if (text.isEmpty() || !_rows.copy)
        return false;
    return _rows.copy(text);
}

void TranscriptSelectionArea::clearSelection()
{
    _fromKey.clear();
    _toKey.clear();
    updateOverlay();
}

void TranscriptSelectionArea::selectRows(const QString& from, const QString& to)
{
    _fromKey = from;
    _toKey = to;
    if (_list && _rows.clearSelection && from != to) {
        for (const QString& key : _list->liveKeys()) {
            if (QWidget* row = _list->rowForKey(key))
                _rows.clearSelection(row);
        }
    }
    updateOverlay();
}

void TranscriptSelectionArea::updateOverlay()
{
    if (!_list)
        return;
    const bool shown = !selectedKeys().isEmpty();
    if (shown) {
        _overlay->setGeometry(_list->viewport()->rect());
        _overlay->raise();
    }
    _overlay->setVisible(shown);
    if (shown)
        _overlay->update();
}

bool TranscriptSelectionArea::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    QWidget* const widget = _list ? widgetOf(watched) : nullptr;
    if (!widget)
        return QObject::eventFilter(watched, event);
    QWidget* viewport = _list->viewport();

    if (type == QEvent::KeyPress) {
        if (widget != _list && !_list->isAncestorOf(widget))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Across rows or inside one: the list's own copy (the rows are painted, none has a field).
        if (key->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
            copySelection();
            return true;
        }
        return false;
    }
    if (widget != viewport && !viewport->isAncestorOf(widget))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = viewport->mapFromGlobal(mouse->globalPosition().toPoint());
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        // A mouse press (not touch or pen) gives the list the keys, unless something in it has them.
        if (mouse->source() == Qt::MouseEventNotSynthesized) {
            QWidget* focus = QApplication::focusWidget();
            if (focus != _list && !(focus && _list->isAncestorOf(focus)))
                _list->setFocus(Qt::MouseFocusReason);
        }
        clearSelection();
        // What an earlier drag selected inside a row goes too: a new press starts over.
        if (_rows.clearSelection)
            for (const QString& key : _list->liveKeys())
                if (QWidget* row = _list->rowForKey(key))
                    _rows.clearSelection(row);
        const std::optional<KeyedList::RowHit> hit = _list->liveRowAt(at);
        _anchorKey = hit ? hit->key : QString();
        _dragging = hit.has_value();
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (!_dragging || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPoint inside(std::clamp(at.x(), 0, viewport->width() - 1), std::clamp(at.y(), 0, viewport->height() - 1));
        const std::optional<KeyedList::RowHit> hit = _list->liveRowAt(inside);
        if (!hit)
            return false;
        if (hit->key == _anchorKey && _toKey.isEmpty())
            return false;
        selectRows(_anchorKey, hit->key);
        // Across rows the rows themselves do not select.
        return hit->key != _anchorKey;
    }
    _dragging = false;
    return false;
}

} // namespace tolvik
