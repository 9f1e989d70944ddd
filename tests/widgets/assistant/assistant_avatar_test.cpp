#include "widgets/assistant/assistant_avatar.h"

#include "core/colors/domain_colors.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "services/http/http_transport.h"
#include "support/http_test_server.h"
#include "support/fakes/tracking_transport.h"
#include "widgets/people/avatar_photo.h"
#include "widgets/people/people_test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace tolvik {
namespace {

// The disc's colour where no glyph covers it: left of centre, inside the circle.
QColor assistantAvatarDiscPixel(AssistantAvatar& avatar)
{
    const QImage image = avatar.grab().toImage();
    const qreal scale = image.width() / double(avatar.diameter());
    return image.pixelColor(int(avatar.diameter() * 0.15 * scale), int(avatar.diameter() * 0.5 * scale));
}

} // namespace

class AssistantAvatarTest : public ::testing::Test
{
protected:
    void TearDown() override { ThemeController::instance().setBrightness(Brightness::Light); }
};

TEST_F(AssistantAvatarTest, TheGeneralAssistantIsVioletWithContrastingGlyph)
{
    ThemeController::instance().setBrightness(Brightness::Light);
    AssistantAvatar avatar(40, std::nullopt, QString());
    EXPECT_FALSE(avatar.showsPicture()) << "an empty address shows the glyph disc, never an empty photo";
    EXPECT_EQ(assistantAvatarDiscPixel(avatar), QColor(0x74, 0x40, 0xC8));
    EXPECT_EQ(AssistantAvatar::glyphColor(std::nullopt, Brightness::Light), AppleColors::onAccent(QColor(0x74, 0x40, 0xC8)));
    // The violet does not follow the theme.
    EXPECT_EQ(AssistantAvatar::discFill(std::nullopt, Brightness::Dark), QColor(0x74, 0x40, 0xC8));
}

TEST_F(AssistantAvatarTest, ASeedKeepsItsColourEverywhereAndTakesTheDarkVariantInDarkThemes)
{
    const QString seed = QStringLiteral("agent-research");
    const QColor light = AssistantAvatar::discFill(seed, Brightness::Light);
    const QColor dark = AssistantAvatar::discFill(seed, Brightness::Dark);
    EXPECT_NE(light, dark);
    EXPECT_NE(light, AssistantAvatar::discFill(std::nullopt, Brightness::Light));
    // Stable: the colour depends on the seed alone (a fresh control, a hash of the id).
    EXPECT_EQ(AssistantAvatar::discFill(QString(seed), Brightness::Light), light);
    EXPECT_EQ(participantHue(seed), participantHue(QStringLiteral("agent-research")));

    ThemeController::instance().setBrightness(Brightness::Light);
    AssistantAvatar first(32, seed, std::nullopt);
    EXPECT_EQ(assistantAvatarDiscPixel(first), light);
    ThemeController::instance().setBrightness(Brightness::Dark);
    AssistantAvatar second(88, seed, std::nullopt);
    EXPECT_EQ(assistantAvatarDiscPixel(second), dark);
    EXPECT_EQ(AssistantAvatar::glyphColor(seed, Brightness::Dark),
              AppleColors::createColorScheme(QStringLiteral("me"), Brightness::Dark).onSurface);
}

TEST_F(AssistantAvatarTest, APhotoAddressKeepsTheDiscAsItsFallback)
{
    // The avatar loads through its window's photo cache, empty here.
    test::ScopedPersonDirectory people;
    HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
    test::HttpTestServer server;
    test::TrackingTransport transport;
    server.setHandler([](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::text(404, "gone"); });

    ThemeController::instance().setBrightness(Brightness::Light);
    AssistantAvatar avatar(40, QStringLiteral("seat-1"), server.url(QStringLiteral("/agent.png")).toString(), &people.host);
    ASSERT_TRUE(avatar.showsPicture());
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(transport.waitUntilIdle());
    AvatarPhoto* photo = nullptr;
    for (QObject* child : avatar.children()) {
        if (auto* candidate = dynamic_cast<AvatarPhoto*>(child))
            photo = candidate;
    }
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(photo->fallback(), nullptr);
    EXPECT_FALSE(photo->hasPhoto());
    // While the photo cannot be shown the seed's disc is.
    EXPECT_EQ(assistantAvatarDiscPixel(avatar), AssistantAvatar::discFill(QStringLiteral("seat-1"), Brightness::Light));
    HttpTransport::setTrustedHosts({});
}

} // namespace tolvik
