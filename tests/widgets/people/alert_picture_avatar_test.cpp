#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/alert_picture_avatar.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/people/people_test_support.h"
#include "widgets/people/person_avatar.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(AlertPictureAvatar, ColourIsAnFnvHashOfTheKey)
{
    // FNV-1a 32-bit over UTF-8 bytes, modulo 7 (values worked out by hand).
    const std::pair<QString, QRgb> cases[] = {
        {QString(), 0xFF8944AB},
        {QStringLiteral("sender-42"), 0xFF1F7A36},
        {QStringLiteral("Zoë"), 0xFF008299}, // two bytes for the ë
    };
    for (const auto& [key, colour] : cases)
        EXPECT_EQ(alertPictureColor(key).rgba(), colour) << key.toStdString();
}

TEST(AlertPictureAvatar, ProductAlertShowsOnlyTheLogo)
{
    test::ScopedPersonDirectory people;
    AlertPictureAvatar product({QStringLiteral("https://x/p.png"), QStringLiteral("Tolvik"), {}, {}, true});
    EXPECT_EQ(product.picture(), nullptr);
    EXPECT_FALSE(product.hasBadge());
    EXPECT_EQ(product.findChildren<QWidget*>().size(), 0);
}

TEST(AlertPictureAvatar, PersonOrSenderInitialsWithTheBadge)
{
    test::ScopedPersonDirectory people;
    AlertPictureAvatar person({QString(), QStringLiteral("Ada Lovelace"), QStringLiteral("u1"), QStringLiteral("u1")});
    auto* avatar = qobject_cast<PersonAvatar*>(person.picture());
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->diameter(), 40);
    EXPECT_EQ(avatar->config().id, QStringLiteral("u1"));
    EXPECT_TRUE(person.hasBadge());
    EXPECT_EQ(person.size(), QSize(42, 42));

    AlertPictureAvatar sender({QString(), QStringLiteral("build bot"), QStringLiteral("sender-42"), QString()});
    auto* initials = qobject_cast<InitialAvatar*>(sender.picture());
    ASSERT_NE(initials, nullptr);
    EXPECT_EQ(initials->initials(), QStringLiteral("BB"));
    EXPECT_EQ(initials->fillColor().rgba(), 0xFF1F7A36u);
    EXPECT_EQ(initials->textColor(), AppleColors::onAccent(QColor::fromRgba(0xFF1F7A36)));
    // The badge square is the window background colour at its corner, above the picture.
    sender.show();
    EXPECT_TRUE(test::closeColour(test::pixelAt(sender, 25, 33), AppleColors::getSystemBackground(currentTokens().brightness)));
}

} // namespace
} // namespace tolvik
