#include "core/text/display_names.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(DisplayNames, PrettyDisplayNameNeverShowsAnAddressOrNothing)
{
    struct Case
    {
        QString in;
        const char* out;
    };
    const Case cases[] = {
        {QStringLiteral("jane.doe@example.com"), "jane.doe"},
        {QStringLiteral("  Jane Doe  "), "Jane Doe"},
        {QStringLiteral(" a@b@c "), "a"},
        {QStringLiteral("@handle"), "@handle"},
        {QStringLiteral("@team@example.com"), "@team@example.com"},
        {QStringLiteral(""), "Unknown"},
        {QStringLiteral(" \t\n"), "Unknown"},
        {QString(), "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prettyDisplayName(c.in).toStdString(), c.out) << c.in.toStdString();
}

TEST(DisplayNames, FirstNameIsTheFirstWord)
{
    EXPECT_EQ(firstNameOf(QStringLiteral("Ada    Lovelace")), QStringLiteral("Ada"));
    EXPECT_EQ(firstNameOf(QStringLiteral("  Ada\tLovelace ")), QStringLiteral("Ada"));
    EXPECT_EQ(firstNameOf(QStringLiteral("Ada\u00A0Lovelace")), QStringLiteral("Ada"));
    EXPECT_EQ(firstNameOf(QStringLiteral("Plato")), QStringLiteral("Plato"));
    EXPECT_TRUE(firstNameOf(QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(firstNameOf(QString()).isEmpty());
}

TEST(DisplayNames, AvatarInitials)
{
    struct Case
    {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("ada lovelace"), QStringLiteral("AL")},
        {QStringLiteral("Ada King Lovelace"), QStringLiteral("AK")},
        {QStringLiteral("Ada (Countess)"), QStringLiteral("A")},
        {QStringLiteral("Ada [bot] {x} Lovelace"), QStringLiteral("AL")},
        {QStringLiteral("ada.lovelace@example.com"), QStringLiteral("AL")},
        {QStringLiteral("ada_l+news@example.com"), QStringLiteral("AL")},
        {QStringLiteral("x@y.z@example.com"), QStringLiteral("XZ")}, // the last "@" splits
        {QStringLiteral("\u00E9mile zola"), QStringLiteral("\u00C9Z")},
        {QStringLiteral("\u00DFeta"), QStringLiteral("SS")}, // upper case of more than one letter
        {QStringLiteral("\U0001D4D0lpha beta"), QStringLiteral("\U0001D4D0B")}, // a letter beyond the BMP
        {QStringLiteral("9lives cat"), QStringLiteral("9C")},
        {QStringLiteral("--- ... !!"), QStringLiteral("?")},
        {QStringLiteral("\"Ada\" 'Byron'"), QStringLiteral("AB")},
        {QString(), QStringLiteral("?")},
        // A display name followed by an address in brackets is a name, not an address.
        {QStringLiteral("Ada Lovelace (ada@example.com)"), QStringLiteral("AL")},
        {QStringLiteral("Ada <ada@example.com>"), QStringLiteral("AA")},
        // An unclosed bracket stays as text.
        {QStringLiteral("(Ada Lovelace"), QStringLiteral("AL")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(avatarInitials(c.in), c.out) << c.in.toStdString();
}

} // namespace tolvik
