#include "core/auth/password_validator.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct PasswordCase
{
    const char16_t* password;
    int score;
    const char* label;
    std::optional<const char*> message;
};

TEST(PasswordValidatorTest, ScoresLabelsAndFirstMessages)
{
    const PasswordCase cases[] = {
        {u"", 0, "Weak", "Password is required"},
        {u"aaaaaaaa", 35, "Fair", "Password must contain at least one uppercase letter"},
        {u"Aa1!aaaa", 80, "Strong", std::nullopt},
        {u"Aa1!aaaaaaaaaaaa", 100, "Strong", std::nullopt},
        {u"Aa1!aaaaaaaa", 90, "Strong", std::nullopt},
        // All kinds in seven characters: good, but too short.
        {u"Aa1!aaa", 60, "Good", "Password must be at least 8 characters long"},
        {u"AA1!AAAA", 65, "Good", "Password must contain at least one lowercase letter"},
        {u"Aaaaaaaa", 50, "Fair", "Password must contain at least one number"},
        {u"Aaaaaaa1", 65, "Good", "Password must contain at least one special character"},
        // Only spaces: not empty, no kinds.
        {u"   ", 0, "Weak", "Password must be at least 8 characters long"},
        {u"        ", 20, "Weak", "Password must contain at least one uppercase letter"},
        {u"a", 15, "Weak", "Password must be at least 8 characters long"},
    };
    for (const PasswordCase& c : cases) {
        const QString password = QString::fromUtf16(c.password);
        SCOPED_TRACE(password.toStdString());
        const int score = PasswordValidator::calculatePasswordStrength(password);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(passwordStrengthLabel(passwordStrengthOf(score)), QString::fromLatin1(c.label));
        const auto message = PasswordValidator::getPasswordErrorMessage(password);
        if (c.message)
            EXPECT_EQ(message, std::optional<QString>(QString::fromUtf8(*c.message)));
        else
            EXPECT_FALSE(message.has_value());
    }
}

TEST(PasswordValidatorTest, OnlyAsciiLettersDigitsAndTheListedSpecialsCount)
{
    // Accented capitals, non-Latin letters and full-width digits are no kind at all.
    const PasswordValidation accented = PasswordValidator::validatePassword(QStringLiteral("ÉÀÜßé日本１２"));
    EXPECT_EQ(accented, PasswordValidation{.hasMinLength = true});

    for (const QString& notSpecial : {QStringLiteral("_"), QStringLiteral("-"), QStringLiteral(" "),
                                      QStringLiteral("+"), QStringLiteral("'"), QStringLiteral("~")})
        EXPECT_FALSE(PasswordValidator::validatePassword(notSpecial).hasSpecialChar) << notSpecial.toStdString();
    const QString& special = PasswordValidator::specialCharacters();
    EXPECT_EQ(special.size(), 20);
    for (QChar c : special)
        EXPECT_TRUE(PasswordValidator::validatePassword(QString(c)).hasSpecialChar) << QString(c).toStdString();

    // Length counts UTF-16 code units: four emoji are eight units.
    EXPECT_TRUE(PasswordValidator::validatePassword(QStringLiteral("😀😀😀😀")).hasMinLength);
}

TEST(PasswordValidatorTest, EveryPasswordWithAllChipsMetIsStrongAndHasNoMessage)
{
    for (const QString& password :
         {QStringLiteral("Aa1!aaaa"), QStringLiteral("zZ9<>zzzzzz"), QStringLiteral("Pass word 1 \"quoted\"")}) {
        ASSERT_TRUE(PasswordValidator::validatePassword(password).allMet()) << password.toStdString();
        EXPECT_FALSE(PasswordValidator::getPasswordErrorMessage(password).has_value());
        EXPECT_GE(PasswordValidator::calculatePasswordStrength(password), 80);
    }
}

TEST(PasswordValidatorTest, EmailMessages)
{
    EXPECT_EQ(PasswordValidator::getEmailErrorMessage(QString()), QStringLiteral("Email is required"));
    const QString invalid = QStringLiteral("Please enter a valid email address");
    for (const QString& bad : {QStringLiteral("ab"), QStringLiteral("a@b"), QStringLiteral("a b@c.com"),
                               QStringLiteral("a@@b.com"), QStringLiteral("@b.com"), QStringLiteral("a@b."),
                               QStringLiteral("a@.com"), QStringLiteral("a@b\u00A0c.com")})
        EXPECT_EQ(PasswordValidator::getEmailErrorMessage(bad), invalid) << bad.toStdString();
    for (const QString& good : {QStringLiteral("ab@c.com"), QStringLiteral("first.last+tag@sub.example.org"),
                                QStringLiteral("x@y.z")})
        EXPECT_FALSE(PasswordValidator::getEmailErrorMessage(good).has_value()) << good.toStdString();
}

} // namespace
} // namespace tolvik
