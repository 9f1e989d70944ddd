#include "widgets/tasks/row/task_inline_title.h"

#include "core/theme/apple_typography.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <utility>

namespace tolvik {

namespace {

QLineEdit* taskInlineTitleLine(AppInput* input)
{
    return input ? qobject_cast<QLineEdit*>(input->editor()) : nullptr;
}

// A line edit draws its text this far inside its own edges, whatever its padding.
constexpr int kTaskInlineTitleLineTextInset = 2;

bool taskInlineTitleIsSubmitKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

AppInput* TaskInlineTitle::input() const
{
    return _input.data();
}

TaskInlineTitle::TaskInlineTitle(const QString& initialTitle, QWidget* parent)
    : QWidget(parent), _input(new AppInput(AppInputVariant::inline_, 1, this))
{
    setObjectName(QStringLiteral("taskInlineTitle"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _input->setObjectName(QStringLiteral("taskInlineTitle.input"));
    _input->setText(initialTitle);
    if (QLineEdit* line = taskInlineTitleLine(_input)) {
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->installEventFilter(this);
    }
    restyle();
    // A press anywhere else saves.
    qApp->installEventFilter(this);
    place();
}

TaskInlineTitle::~TaskInlineTitle()
{
    qApp->removeEventFilter(this);
    if (_nextLine)
        _nextLine->removeEventFilter(this);
    // The line's last events come while the input is being destroyed: the filter must neither see
    // them nor find the input still named.
    if (QLineEdit* line = taskInlineTitleLine(_input))
        line->removeEventFilter(this);
    delete std::exchange(_input, nullptr).data();
}

QString TaskInlineTitle::text() const
{
    return _input ? _input->text() : QString();
}

QMargins TaskInlineTitle::outdent() const
{
    if (!_input)
        return {};
    // The field's text sits inside its box by the box's padding (and the room of its ring); the
    // box starts at the field's corner.
    QMargins inset = _input->box()->layout()->contentsMargins();
    if (_input->layout())
        inset += _input->layout()->contentsMargins();
    return inset + QMargins(kTaskInlineTitleLineTextInset, 0, kTaskInlineTitleLineTextInset, 0);
}

void TaskInlineTitle::restyle()
{
    // The field keeps the row title's weight across its own restyles (theme changes).
    _input->setTextStyle(AppleTypography::role(AppleTypography::medium(), 14));
    updateGeometry();
}

QSize TaskInlineTitle::sizeHint() const
{
    if (!_input)
        return {0, 0};
    const QMargins pad = outdent();
    const QSize hint = _input->sizeHint();
    return {std::max(0, hint.width() - pad.left() - pad.right()), std::max(0, hint.height() - pad.top() - pad.bottom())};
}

QSize TaskInlineTitle::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void TaskInlineTitle::place()
{
    if (!_input)
        return;
    QWidget* host = parentWidget();
    if (host && _input->parentWidget() != host) {
        _input->setParent(host);
    } else if (!host && _input->parentWidget() != this) {
        _input->setParent(this);
    }
    const QRect slot = _input->parentWidget() == this ? rect() : geometry();
    _input->setGeometry(slot.marginsAdded(outdent()));
    _input->setVisible(!isHidden());
    _input->raise();
}

bool TaskInlineTitle::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::ParentChange:
        place();
        break;
    case QEvent::Show:
        place();
        if (!_focusedOnce) {
            _focusedOnce = true;
            // After the first frame: focus the field and select the whole title.
            QTimer::singleShot(0, this, [this] {
                if (QLineEdit* line = taskInlineTitleLine(_input); line && !_finished) {
                    line->setFocus(Qt::OtherFocusReason);
                    // Keys that came on from the field before are kept, not selected to be typed over.
                    if (_caretAtEnd || line->isModified())
                        line->end(false);
                    else
                        line->selectAll();
                }
            });
        }
        break;
    default:
        break;
    }
    return handled;
}

void TaskInlineTitle::forwardKeysTo(TaskInlineTitle* next)
{
    QLineEdit* nextLine = next ? taskInlineTitleLine(next->_input) : nullptr;
    if (!nextLine || nextLine->hasFocus())
        return;
    _nextLine = nextLine;
    nextLine->installEventFilter(this);
}

bool TaskInlineTitle::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* line = taskInlineTitleLine(_input);
    if (_nextLine) {
        if (watched == _nextLine && event->type() == QEvent::FocusIn) {
            _nextLine->removeEventFilter(this);
            _nextLine = nullptr;
            Q_EMIT handedOver();
        } else if (line && watched == line
                   && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
                       || event->type() == QEvent::ShortcutOverride || event->type() == QEvent::InputMethod)) {
            QCoreApplication::sendEvent(_nextLine, event);
            return true;
        }
    }
    if (line && watched == line && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || taskInlineTitleIsSubmitKey(key)) {
            // Taken here, so that the row below never sees the key that ended the edit.
            if (event->type() == QEvent::KeyPress) {
                if (key == Qt::Key_Escape)
                    cancel();
                else if (_chained && !_finished && !text().trimmed().isEmpty())
                    submit();
                else
                    save();
            }
            return true;
        }
    }
    if (!_finished && _input && _input->isVisible()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin)) {
        auto* pointer = static_cast<QPointerEvent*>(event);
        const QRect field(_input->mapToGlobal(QPoint(0, 0)), _input->size());
        if (pointer->pointCount() > 0 && !field.contains(pointer->point(0).globalPosition().toPoint()))
            save();
    }
    return QWidget::eventFilter(watched, event);
}

void TaskInlineTitle::finish()
{
    _finished = true;
    qApp->removeEventFilter(this);
}

void TaskInlineTitle::cancel()
{
    if (_finished)
        return;
    finish();
    Q_EMIT cancelled();
}

void TaskInlineTitle::submit()
{
    const QString title = text().trimmed();
    _input->setText(QString());
    Q_EMIT submitted(title);
}

void TaskInlineTitle::save()
{
    if (_finished)
        return;
    finish();
    const QString title = text().trimmed();
    if (title.isEmpty())
        Q_EMIT cancelled();
    else
        Q_EMIT saved(title);
}

} // namespace tolvik
