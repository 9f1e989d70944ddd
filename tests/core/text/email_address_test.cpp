#include "core/text/email_address.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(EmailAddress, WholeTextMustBeOneAddress)
{
    struct Case
    {
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {QStringLiteral("a@b.c"), true},
        {QStringLiteral("first.last+tag@mail.example.org"), true},
        {QStringLiteral("a@b"), false},              // no dot after the at sign
        {QStringLiteral("a@@b.c"), false},           // two at signs
        {QStringLiteral("a@b@c.d"), false},
        {QStringLiteral(" a@b.c"), false},           // not trimmed here
        {QStringLiteral("a@b.c "), false},
        {QStringLiteral("a b@c.d"), false},
        {QStringLiteral("a@b.c\u00A0"), false},      // Unicode blanks count as white space
        {QStringLiteral("a\u2003b@c.d"), false},
        {QStringLiteral("a@b.c\n"), false},
        {QStringLiteral("@b.c"), false},
        {QStringLiteral("a@.c"), false},
        {QStringLiteral("a@b."), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isEmailAddress(c.text), c.expected) << c.text.toStdString();
}

} // namespace
} // namespace tolvik
