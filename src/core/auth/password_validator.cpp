#include "core/auth/password_validator.h"

#include "core/text/email_address.h"


#include <algorithm>

namespace tolvik {

namespace {

bool passwordValidatorAsciiIn(const QString& text, char low, char high)
{
    return std::any_of(text.cbegin(), text.cend(), [low, high](QChar c) {
        return c.unicode() >= static_cast<ushort>(low) && c.unicode() <= static_cast<ushort>(high);
    });
}

} // namespace

const QString& PasswordValidator::specialCharacters()
{
    static const QString chars = QStringLiteral("!@#$%^&*(),.?\":{}|<>");
    return chars;
}

PasswordValidation PasswordValidator::validatePassword(const QString& password)
{
    PasswordValidation v;
    v.hasMinLength = password.size() >= kMinLength;
    v.hasUppercase = passwordValidatorAsciiIn(password, 'A', 'Z');
    v.hasLowercase = passwordValidatorAsciiIn(password, 'a', 'z');
    v.hasNumber = passwordValidatorAsciiIn(password, '0', '9');
    const QString& special = specialCharacters();
    v.hasSpecialChar =
        std::any_of(password.cbegin(), password.cend(), [&special](QChar c) { return special.contains(c); });
    return v;
}

std::optional<QString> PasswordValidator::getPasswordErrorMessage(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("Password is required");
    const PasswordValidation v = validatePassword(password);
    if (!v.hasMinLength)
        return QStringLiteral("Password must be at least 8 characters long");
    if (!v.hasUppercase)
        return QStringLiteral("Password must contain at least one uppercase letter");
    if (!v.hasLowercase)
        return QStringLiteral("Password must contain at least one lowercase letter");
    if (!v.hasNumber)
        return QStringLiteral("Password must contain at least one number");
    if (!v.hasSpecialChar)
        return QStringLiteral("Password must contain at least one special character");
    return std::nullopt;
}

std::optional<QString> PasswordValidator::getEmailErrorMessage(const QString& email)
{
    if (email.isEmpty())
        return QStringLiteral("Email is required");
    if (!isEmailAddress(email))
        return QStringLiteral("Please enter a valid email address");
    return std::nullopt;
}

int PasswordValidator::calculatePasswordStrength(const QString& password)
{
    if (password.isEmpty())
        return 0;
    int score = 0;
    const auto length = password.size();
    if (length >= 8)
        score += 20;
    if (length >= 12)
        score += 10;
    if (length >= 16)
        score += 10;
    const PasswordValidation v = validatePassword(password);
    for (bool kind : {v.hasLowercase, v.hasUppercase, v.hasNumber, v.hasSpecialChar})
        score += kind ? 15 : 0;
    return std::clamp(score, 0, 100);
}

PasswordStrength passwordStrengthOf(int score)
{
    if (score < 30)
        return PasswordStrength::weak;
    if (score < 60)
        return PasswordStrength::fair;
    if (score < 80)
        return PasswordStrength::good;
    return PasswordStrength::strong;
}

QString passwordStrengthLabel(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::weak:
        return QStringLiteral("Weak");
    case PasswordStrength::fair:
        return QStringLiteral("Fair");
    case PasswordStrength::good:
        return QStringLiteral("Good");
    case PasswordStrength::strong:
        return QStringLiteral("Strong");
    }
    return QStringLiteral("Weak");
}

} // namespace tolvik
