#include "widgets/meetings/proposal_editable_title.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/text/themed_label.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedLayout>

namespace tolvik {

ProposalEditableTitle::ProposalEditableTitle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("proposal-title"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    const TextStyle style = AppleTypography::bodyStyle().withWeight(AppleTypography::semibold());
    _rest = new ThemedLabel(
        QString(), [style] { return style.toFont(); }, [] { return currentTokens().color(ColorRole::TextPrimary); });
    _rest->setTextFormat(Qt::PlainText);
    _rest->setObjectName(QStringLiteral("proposal-title-text"));
    _rest->installEventFilter(this);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("proposal-title-field"));
    _field->setPlaceholderText(QStringLiteral("Meeting title"));
    _field->setFrame(false);
    _field->setMaxLength(kMaxLength);
    _field->setFont(style.toFont());
    _field->installEventFilter(this);
    connect(_field, &QLineEdit::returnPressed, this, &ProposalEditableTitle::commit);
    _stack->addWidget(_rest);
    _stack->addWidget(_field);
    showRest();
}

void ProposalEditableTitle::setTitle(const QString& title)
{
    _title = title;
    if (!_editing)
        _field->setText(title);
    showRest();
}

void ProposalEditableTitle::setEditable(bool editable)
{
    _editable = editable;
    if (!editable && _editing)
        revert();
    showRest();
}

void ProposalEditableTitle::setSaving(bool saving)
{
    _saving = saving;
    showRest();
}

void ProposalEditableTitle::showRest()
{
    _rest->setText(_saving ? _title + QStringLiteral("  …") : _title);
    _rest->setCursor(_editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _rest->setToolTip(_editable ? QStringLiteral("Edit title") : QString());
    _stack->setCurrentWidget(_editing ? static_cast<QWidget*>(_field) : _rest);
}

void ProposalEditableTitle::startEditing()
{
    if (!_editable || _editing)
        return;
    _field->setText(_title);
    _editing = true;
    showRest();
    _field->setFocus();
}

void ProposalEditableTitle::commit()
{
    if (!_editing)
        return;
    const QString text = _field->text().trimmed();
    _editing = false;
    showRest();
    if (text.isEmpty() || text == _title)
        return;
    Q_EMIT committed(text);
}

void ProposalEditableTitle::revert()
{
    _editing = false;
    _field->setText(_title);
    _field->clearFocus();
    showRest();
}

bool ProposalEditableTitle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _rest && event->type() == QEvent::MouseButtonRelease) {
        startEditing();
        return true;
    }
    if (watched == _field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            revert();
            return true;
        }
        // Leaving the field while editing commits, as Return does.
        if (event->type() == QEvent::FocusOut && _editing)
            commit();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
