#include "widgets/document_editor/entity_title_field.h"

#include "core/theme/apple_typography.h"
#include "models/tasks/records/title_focus.h"
#include "widgets/ui/text/app_input.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

// As many lines as any title needs.
constexpr int kMaxTitleLines = 1000;

} // namespace

EntityTitleField::EntityTitleField(QString entityId, const QString& text, const QString& placeholder, bool enabled,
                                   PendingTitleFocus* focus, QWidget* parent)
    : QWidget(parent), _entityId(std::move(entityId)), _hint(placeholder),
      _input(new AppInput(AppInputVariant::inline_, kMaxTitleLines, this)), _focus(focus)
{
    setObjectName(QStringLiteral("entityTitleField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_input);
    _input->setText(text);
    TextStyle title = AppleTypography::role(AppleTypography::semibold(), 20);
    title.letterSpacing = -0.5;
    title.lineHeight = 1.25;
    _input->setTextStyle(title);
    // A long title wraps over as many lines as it takes; it never holds a line break.
    _input->setGrowsWithText(true);
    connect(_input, &AppInput::textChanged, this, [this](const QString& now) {
        if (!_settingText)
            Q_EMIT textEdited(now);
    });
    if (_input->editor())
        _input->editor()->installEventFilter(this);
    setEnabledForEditing(enabled);
}

QString EntityTitleField::text() const
{
    return _input->text();
}

void EntityTitleField::setText(const QString& text)
{
    // The text set now is the newest: a title held back for the focus is older.
    _waitingTitle.reset();
    if (_input->text() == text)
        return;
    _settingText = true;
    _input->setText(text);
    _settingText = false;
}

void EntityTitleField::showTitle(const QString& entityId, const QString& title)
{
    if (entityId != _entityId) {
        _entityId = entityId;
        _waitingTitle.reset();
        setText(title);
        return;
    }
    if (editorHasFocus()) {
        _waitingTitle = title;
        return;
    }
    _waitingTitle.reset();
    setText(title);
}

void EntityTitleField::setEnabledForEditing(bool enabled)
{
    _enabled = enabled;
    _input->setReadOnly(!enabled);
    applyHint();
}

void EntityTitleField::applyHint()
{
    // A title nobody may edit shows nothing while empty: no invitation to type.
    _input->setHintText(_enabled ? _hint : QString());
}

bool EntityTitleField::editorHasFocus() const
{
    return _input->editor() && _input->editor()->hasFocus();
}

bool EntityTitleField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _input->editor()) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Never a line break in a title; a plain Enter moves on into the body.
                if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
                    Q_EMIT leaveRequested();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && _waitingTitle) {
            setText(*std::exchange(_waitingTitle, std::nullopt));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EntityTitleField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_asked)
        return;
    _asked = true;
    if (!_focus || !claimTitleFocus(*_focus, _entityId) || !_enabled)
        return;
    // After the page's own first layout, so nothing else takes the focus back.
    QPointer<EntityTitleField> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && self->_input->editor())
            self->_input->editor()->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tolvik
