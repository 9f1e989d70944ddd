#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// Which of the five password rules one password meets.
struct PasswordValidation
{
    bool hasMinLength = false;
    bool hasUppercase = false;
    bool hasLowercase = false;
    bool hasNumber = false;
    bool hasSpecialChar = false;

    bool allMet() const { return hasMinLength && hasUppercase && hasLowercase && hasNumber && hasSpecialChar; }
    bool operator==(const PasswordValidation&) const = default;
};

// The rules of a new password and of the sign-in page's e-mail fields. Only
// ASCII letters and digits count; "special" is a fixed list of 20 characters.
class PasswordValidator
{
public:
    static constexpr int kMinLength = 8;
    // ! @ # $ % ^ & * ( ) , . ? " : { } | < >
    static const QString& specialCharacters();

    static PasswordValidation validatePassword(const QString& password);
    // The first failing rule's message; none when every rule passes.
    static std::optional<QString> getPasswordErrorMessage(const QString& password);
    // `email` is already trimmed by the caller.
    static std::optional<QString> getEmailErrorMessage(const QString& email);
    // 0..100: up to 40 for length, 15 for each kind of character.
    static int calculatePasswordStrength(const QString& password);
};

// The meter's word for a score: "Weak", "Fair", "Good" or "Strong".
enum class PasswordStrength { weak, fair, good, strong };
PasswordStrength passwordStrengthOf(int score);
QString passwordStrengthLabel(PasswordStrength strength);

} // namespace tolvik
