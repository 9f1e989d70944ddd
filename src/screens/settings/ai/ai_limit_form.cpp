#include "screens/settings/ai/ai_limit_form.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/display/amount_text.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "providers/teams/workspace_ai_limit_notifier.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

AiLimitForm::AiLimitForm(const QString& title, std::optional<double> value, const QString& hint, AiLimitSave onSave,
                         double min, std::optional<double> max, bool wholeNumbers, QWidget* parent)
    : QWidget(parent), _value(value), _onSave(std::move(onSave)), _min(min), _max(max), _wholeNumbers(wholeNumbers)
{
    setObjectName(QStringLiteral("aiLimitForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* heading = new ThemedLabel(
        title, [] { return AppleTypography::role(AppleTypography::regular(), 14).toFont(); },
        [] { return ThemeController::instance().theme().colorScheme.onSurface; });
    heading->setObjectName(QStringLiteral("aiLimitTitle"));
    column->addWidget(heading);
    column->addSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _input = new AppInput(AppInputVariant::standard, 1);
    _input->setObjectName(QStringLiteral("aiLimitField"));
    _input->setHintText(hint);
    if (QLineEdit* edit = lineEdit()) {
        // Only digits, and the point unless whole numbers; never a sign.
        const QString pattern = wholeNumbers ? QStringLiteral("[0-9]*") : QStringLiteral("[0-9.]*");
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
        edit->setInputMethodHints(wholeNumbers ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
        connect(edit, &QLineEdit::textEdited, this, [this] {
            _editing = true;
            refresh();
        });
    }
    _input->setText(amountFieldText(_value));
    connect(_input, &AppInput::textChanged, this, [this] { refresh(); });
    connect(_input, &AppInput::submitted, this, [this] { save(); });
    row->addWidget(_input, 1);

    _save = new AppButton(QStringLiteral("Save"));
    _save->setObjectName(QStringLiteral("aiLimitSave"));
    _save->setVariant(AppButtonVariant::primary);
    _save->setSize(AppButtonSize::sm);
    connect(_save, &AppInteraction::tapped, this, [this] { save(); });
    row->addWidget(_save, 0, Qt::AlignVCenter);
    column->addLayout(row);

    _errorLabel = new ThemedLabel(
        QString(), [] { return AppleTypography::captionStyle().toFont(); },
        [] { return AppleColors::getDestructive(ThemeController::instance().brightness()); });
    _errorLabel->setObjectName(QStringLiteral("aiLimitError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setContentsMargins(0, 8, 0, 0);
    _errorLabel->hide();
    column->addWidget(_errorLabel);
    refresh();
}

AiLimitForm::~AiLimitForm() = default;

QLineEdit* AiLimitForm::lineEdit() const
{
    return qobject_cast<QLineEdit*>(_input->editor());
}

QString AiLimitForm::fieldText() const
{
    return _input->text();
}

std::optional<double> AiLimitForm::amount() const
{
    const QString text = fieldText().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

bool AiLimitForm::isValid() const
{
    if (fieldText().trimmed().isEmpty())
        return true;
    const std::optional<double> number = amount();
    if (!number || !std::isfinite(*number))
        return false;
    if (*number < _min)
        return false;
    if (_max && *number > *_max)
        return false;
    if (_wholeNumbers && std::trunc(*number) != *number)
        return false;
    return true;
}

bool AiLimitForm::isDirty() const
{
    return fieldText().trimmed() != amountFieldText(_value);
}

bool AiLimitForm::canSave() const
{
    return isDirty() && isValid() && !_saving;
}

void AiLimitForm::setValue(std::optional<double> value)
{
    _value = value;
    if (!_editing)
        _input->setText(amountFieldText(_value));
    refresh();
}

void AiLimitForm::save()
{
    if (!canSave())
        return;
    spawn(saveNow(), "saving an AI limit");
}

QCoro::Task<void> AiLimitForm::saveNow()
{
    QPointer<AiLimitForm> self(this);
    const std::optional<double> newLimit = amount();
    AiLimitSave onSave = _onSave;
    _saving = true;
    _error.reset();
    refresh();
    bool ok = false;
    std::exception_ptr failure;
    try {
        if (onSave) {
            QCoro::Task<bool> saving = onSave(newLimit);
            ok = co_await saving;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _error = WorkspaceAiLimitNotifier::failureText(failure);
    } else if (ok) {
        _editing = false;
        _input->setText(amountFieldText(_value));
        Q_EMIT saved();
    }
    _saving = false;
    refresh();
}

void AiLimitForm::refresh()
{
    _input->setFieldEnabled(!_saving);
    _input->setInvalid(_error.has_value());
    _save->setLoading(_saving);
    _save->setInteractionEnabled(canSave());
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
}

} // namespace tolvik
