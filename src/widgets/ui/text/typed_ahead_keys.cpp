#include "widgets/ui/text/typed_ahead_keys.h"

#include "widgets/ui/widget_of.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tolvik {

namespace {

constexpr char kTypedAheadName[] = "typedAheadKeys";

bool typedAheadIsEditableText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->isReadOnly();
    return false;
}

// Keys that are part of typing: no command modifiers; Tab and Escape keep their own meaning.
bool typedAheadIsTyping(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        break;
    }
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

TypedAheadKeys* TypedAheadKeys::start(QWidget* window)
{
    if (!window)
        return nullptr;
    window = window->window();
    if (TypedAheadKeys* waiting = waitingIn(window))
        return waiting;
    return new TypedAheadKeys(window);
}

TypedAheadKeys* TypedAheadKeys::waitingIn(const QWidget* window)
{
    if (!window)
        return nullptr;
    for (TypedAheadKeys* catcher : window->window()->findChildren<TypedAheadKeys*>(QString::fromLatin1(kTypedAheadName),
                                                                                    Qt::FindDirectChildrenOnly))
        if (!catcher->_done)
            return catcher;
    return nullptr;
}

TypedAheadKeys::TypedAheadKeys(QWidget* window) : QObject(window), _window(window)
{
    setObjectName(QString::fromLatin1(kTypedAheadName));
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

TypedAheadKeys::~TypedAheadKeys()
{
    qApp->removeEventFilter(this);
}

void TypedAheadKeys::hold(const QKeyEvent& event)
{
    if (_done)
        return;
    _held.append(std::shared_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event.clone())));
}

void TypedAheadKeys::drop()
{
    if (_done)
        return;
    _done = true;
    _held.clear();
    qApp->removeEventFilter(this);
    deleteLater();
}

void TypedAheadKeys::focusMoved(QWidget* now)
{
    if (_done || _field || !now || !_window || now->window() != _window || !typedAheadIsEditableText(now))
        return;
    _field = now;
    // A turn later: a field that selects its text as it takes the focus has done so by then.
    QMetaObject::invokeMethod(this, [this] { handOn(); }, Qt::QueuedConnection);
}

void TypedAheadKeys::handOn()
{
    if (_done)
        return;
    _done = true;
    qApp->removeEventFilter(this);
    const QList<std::shared_ptr<QKeyEvent>> held = std::exchange(_held, {});
    QPointer<QWidget> field = _field;
    for (const std::shared_ptr<QKeyEvent>& key : held) {
        if (!field || !field->hasFocus())
            break;
        std::unique_ptr<QEvent> copy(key->clone());
        QCoreApplication::sendEvent(field, copy.get());
    }
    deleteLater();
}

bool TypedAheadKeys::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* const widget = _done ? nullptr : widgetOf(watched);
    if (!widget)
        return false;
    if (!_window || widget->window() != _window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        drop();
        return false;
    case QEvent::WindowDeactivate:
        if (widget == _window)
            drop();
        return false;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (event->type() == QEvent::KeyPress)
                drop();
            return false;
        }
        if (!typedAheadIsTyping(*key))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claimed, so that no single-letter shortcut takes a key meant for the title.
            event->accept();
            return true;
        }
        hold(*key);
        return true;
    }
    default:
        return false;
    }
}

} // namespace tolvik
