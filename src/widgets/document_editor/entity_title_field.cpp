#include "widgets/document_editor/entity_title_field.h"

#include "core/theme/apple_typography.h"
#include "models/tasks/title_focus.h"
#include "widgets/ui/text/app_input.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

EntityTitleField::EntityTitleField(QString entityId, const QString& text, const QString& placeholder, bool enabled,
                                   PendingTitleFocus* focus, QWidget* parent)
    : QWidget(parent), _entityId(std::move(entityId)), _input(new AppInput(AppInputVariant::inline_, 1, this)),
      _focus(focus)
{
    setObjectName(QStringLiteral("entityTitleField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_input);
    _input->setHintText(placeholder);
    _input->setText(text);
    TextStyle title = AppleTypography::role(AppleTypography::semibold(), 20);
    title.letterSpacing = -0.5;
    _input->setTextStyle(title);
    connect(_input, &AppInput::textChanged, this, [this](const QString& now) {
        if (!_settingText)
            Q_EMIT textEdited(now);
    });
    setEnabledForEditing(enabled);
}

QString EntityTitleField::text() const
{
    return _input->text();
}

void EntityTitleField::setText(const QString& text)
{
    if (_input->text() == text)
        return;
    _settingText = true;
    _input->setText(text);
    _settingText = false;
}

void EntityTitleField::setEnabledForEditing(bool enabled)
{
    _enabled = enabled;
    _input->setReadOnly(!enabled);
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
        if (self && self->_input->editor())
            self->_input->editor()->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tolvik
