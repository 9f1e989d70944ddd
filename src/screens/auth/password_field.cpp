#include "screens/auth/password_field.h"

#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kPasswordFieldLock = 0xE10B;
constexpr char32_t kPasswordFieldEye = 0xE0BA;
constexpr char32_t kPasswordFieldEyeOff = 0xE0BB;

} // namespace

PasswordField::PasswordField(const QString& label, QWidget* parent) : QWidget(parent)
{
    _input = new AppInput(AppInputVariant::standard, 1, this);
    _input->setObjectName(QStringLiteral("passwordInput"));
    _input->setLabel(label);
    _input->setPrefixIcon(kPasswordFieldLock);
    _toggle = new AppIconButton(kPasswordFieldEye, QStringLiteral("Show password"));
    _toggle->setObjectName(QStringLiteral("passwordVisibilityToggle"));
    connect(_toggle, &AppInteraction::tapped, this, [this] { toggleObscured(); });
    _input->setTrailing(_toggle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_input);
    connect(_input, &AppInput::textChanged, this, &PasswordField::textChanged);
    connect(_input, &AppInput::submitted, this, [this] { Q_EMIT submitted(); });
    applyObscured();
}

QString PasswordField::text() const
{
    return _input->text();
}

void PasswordField::setText(const QString& text)
{
    _input->setText(text);
}

void PasswordField::setValidator(Validator validator)
{
    _validator = std::move(validator);
}

bool PasswordField::validate()
{
    const std::optional<QString> message = _validator ? _validator(text()) : std::nullopt;
    _input->setErrorText(message.value_or(QString()));
    return !message.has_value();
}

void PasswordField::clearValidation()
{
    _input->setErrorText(QString());
}

void PasswordField::setFieldEnabled(bool enabled)
{
    _enabled = enabled;
    _input->setFieldEnabled(enabled);
    _toggle->setInteractionEnabled(enabled);
}

void PasswordField::toggleObscured()
{
    _obscured = !_obscured;
    applyObscured();
}

void PasswordField::applyObscured()
{
    _input->setObscureText(_obscured);
    _toggle->setIcon(_obscured ? kPasswordFieldEye : kPasswordFieldEyeOff);
    _toggle->setTooltip(_obscured ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
}

} // namespace tolvik
