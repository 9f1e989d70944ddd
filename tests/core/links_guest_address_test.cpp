#include "core/links/guest_address.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(GuestAddress, ATypedAddressIsOfferedTrimmedAndLowerCasedUnlessAlreadyKnown)
{
    const std::optional<QString> none;
    struct Case
    {
        QString typed;
        QList<std::optional<QString>> known;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {QStringLiteral(" Ann@X.io "), {QStringLiteral("ann@x.io")}, none},
        {QStringLiteral(" Ann@X.io "), {QStringLiteral("  ANN@x.IO ")}, none},
        {QStringLiteral(" Ann@X.io "), {}, QStringLiteral("ann@x.io")},
        {QStringLiteral("Ann@X.io"), {none, QStringLiteral("bob@x.io")}, QStringLiteral("ann@x.io")},
        {QStringLiteral("ann"), {}, none},
        {QStringLiteral("ann @x.io"), {}, none},
        {QStringLiteral("   "), {}, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typedGuestAddress(c.typed, c.known), c.expected) << c.typed.toStdString();
}

} // namespace
} // namespace tolvik
