#include "core/colors/domain_colors.h"
#include "core/colors/status_hue.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "services/http/http_transport.h"
#include "services/media/profile_image_cache.h"
#include "support/http_test_server.h"
#include "support/fakes/tracking_transport.h"
#include "support/ui/paint_count.h"
#include "widgets/ui/control_test_support.h"
#include "widgets/display/row_text_lines.h"
#include "widgets/people/avatar_image.h"
#include "widgets/people/avatar_photo.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_identity.h"
#include "widgets/people/person_name.h"
#include "widgets/people/people_test_support.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <utility>

namespace tolvik {
namespace {

class PersonAvatarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")}); // the test host is loopback
        server.setHandler([this](const test::HttpTestServer::Request&) {
            test::HttpTestServer::Reply reply;
            reply.body = photo;
            return reply;
        });
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
    }

    QString photoUrl(const QString& path) const { return server.url(path).toString(); }

    test::ScopedPersonDirectory people;
    test::HttpTestServer server;
    test::TrackingTransport transport;
    QByteArray photo = test::solidPng(qRgb(220, 20, 20));
};

TEST_F(PersonAvatarTest, ResolvesIdentityFromTheDirectoryFirst)
{
    auto& d = people.directory;
    d.setUser({QStringLiteral("u-photo"), QStringLiteral("  Ada Lovelace "), QStringLiteral("https://cdn/new.png")});
    d.setUser({QStringLiteral("u-nophoto"), QStringLiteral("Grace Hopper"), QString()});
    d.setUser({QStringLiteral("u-blank"), QStringLiteral("   "), QStringLiteral("https://cdn/b.png")});
    const QString old = QStringLiteral("https://cdn/old.png");
    struct Case { QString id; PersonIdentity expected; };
    const Case cases[] = {
        {QString(), {old, QStringLiteral("Given")}},
        {QStringLiteral("unknown"), {old, QStringLiteral("Given")}},
        {QStringLiteral("u-photo"), {QStringLiteral("https://cdn/new.png"), QStringLiteral("Ada Lovelace")}},
        // A removed photo stays removed although the caller passed an old address.
        {QStringLiteral("u-nophoto"), {QString(), QStringLiteral("Grace Hopper")}},
        {QStringLiteral("u-blank"), {QStringLiteral("https://cdn/b.png"), QStringLiteral("Given")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(resolvePersonIdentity(&d, QStringLiteral("Given"), c.id, old), c.expected);
    }
}

TEST_F(PersonAvatarTest, CachedUserWithoutPhotoShowsInitialsNotTheGivenAddress)
{
    people.directory.setUser({QStringLiteral("u1"), QStringLiteral("Grace Hopper"), QString()});
    PersonAvatar avatar({QStringLiteral("Old Name"), QStringLiteral("u1"), photoUrl(QStringLiteral("/old.png"))}, &people.host);
    avatar.show();
    ASSERT_TRUE(transport.waitUntilIdle());

    // The photo server is the only place the avatar could fetch from; the
    // process's transport may still carry an earlier test's late request.
    EXPECT_FALSE(avatar.showsPhoto());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(avatar.initials(), QStringLiteral("GH"));
    EXPECT_EQ(avatar.size(), QSize(32, 32));
    // The disc is the person's fill (away from the letters).
    EXPECT_TRUE(test::closeColour(test::pixelAt(avatar, 16, 3), avatar.fillColor()));
}

TEST_F(PersonAvatarTest, ShowsThePhotoAndFollowsTheDirectory)
{
    people.directory.setUser({QStringLiteral("u2"), QStringLiteral("Ada"), photoUrl(QStringLiteral("/ada.png"))});
    PersonAvatar avatar({QStringLiteral("Ada"), QStringLiteral("u2"), QString(), PersonAvatarSize::lg}, &people.host);
    avatar.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatar.showsPhoto(); }, 3000));
    EXPECT_TRUE(test::closeColour(test::pixelAt(avatar, 20, 20), QColor(220, 20, 20)));

    // The person removes the photo and renames: initials of the new name, at once.
    people.directory.setUser({QStringLiteral("u2"), QStringLiteral("Ada King"), QString()});
    EXPECT_FALSE(avatar.showsPhoto());
    EXPECT_EQ(avatar.initials(), QStringLiteral("AK"));
    EXPECT_TRUE(test::closeColour(test::pixelAt(avatar, 20, 3), avatar.fillColor()));
}

TEST_F(PersonAvatarTest, HueIsStablePerPersonAndRolesNeedARoom)
{
    auto& d = people.directory;
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        EXPECT_EQ(personAvatarHue(&d, {}, QStringLiteral("u-7"), QStringLiteral("A"), b),
                  personAvatarHue(&d, {}, QStringLiteral("u-7"), QStringLiteral("B"), b));
        EXPECT_EQ(personAvatarHue(&d, {}, QStringLiteral("u-7"), {}, b), colorForParticipant(QStringLiteral("u-7"), b));
        // Without an id the name is the key.
        EXPECT_EQ(personAvatarHue(&d, {}, {}, QStringLiteral("Zed"), b), colorForParticipant(QStringLiteral("Zed"), b));
    }

    d.setRoomTeam(QStringLiteral("room"), QStringLiteral("team"));
    // Members still loading: the hashed hue.
    EXPECT_EQ(personAvatarHue(&d, QStringLiteral("room"), QStringLiteral("boss"), {}, Brightness::Dark),
              colorForParticipant(QStringLiteral("boss"), Brightness::Dark));
    d.setTeamMembers(QStringLiteral("team"), {{QStringLiteral("boss"), QStringLiteral("owner")},
                                              {QStringLiteral("ops"), QStringLiteral("admin")},
                                              {QStringLiteral("dev"), QStringLiteral("member")}});
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        EXPECT_EQ(personAvatarHue(&d, QStringLiteral("room"), QStringLiteral("boss"), {}, b), statusHueColor(StatusHue::yellow, b));
        EXPECT_EQ(personAvatarHue(&d, QStringLiteral("room"), QStringLiteral("ops"), {}, b), statusHueColor(StatusHue::blue, b));
        EXPECT_EQ(personAvatarHue(&d, QStringLiteral("room"), QStringLiteral("dev"), {}, b), colorForParticipant(QStringLiteral("dev"), b));
        // The same owner outside the room keeps the hashed hue.
        EXPECT_EQ(personAvatarHue(&d, {}, QStringLiteral("boss"), {}, b), colorForParticipant(QStringLiteral("boss"), b));
        EXPECT_EQ(personAvatarHue(&d, QStringLiteral("other-room"), QStringLiteral("boss"), {}, b),
                  colorForParticipant(QStringLiteral("boss"), b));
    }
}

// Every message row has an avatar: a directory change that leaves this person's name, photo
// and colour alone (another member's role, a presence change) does not repaint it.
TEST_F(PersonAvatarTest, RepaintsOnlyWhenItsNameColourOrPhotoChanges)
{
    auto& d = people.directory;
    d.setUser({QStringLiteral("dev"), QStringLiteral("Dee Vee"), QString()});
    d.setRoomTeam(QStringLiteral("room"), QStringLiteral("team"));
    d.setTeamMembers(QStringLiteral("team"), {{QStringLiteral("dev"), QStringLiteral("member")}});
    PersonAvatarConfig config{QStringLiteral("Dee Vee"), QStringLiteral("dev"), QString(), PersonAvatarSize::lg};
    config.roomId = QStringLiteral("room");
    PersonAvatar avatar(config, &people.host);
    people.host.show();
    avatar.show();
    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } count;
    avatar.installEventFilter(&count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; }, 3000));
    test::drainEvents();
    count.paints = 0;
    const QColor memberFill = avatar.fillColor();

    Q_EMIT d.userChanged(QStringLiteral("dev")); // presence: identity unchanged
    d.setTeamMembers(QStringLiteral("team"), {{QStringLiteral("dev"), QStringLiteral("member")},
                                              {QStringLiteral("ops"), QStringLiteral("admin")}});
    test::drainEvents();
    EXPECT_EQ(count.paints, 0);

    d.setTeamMembers(QStringLiteral("team"), {{QStringLiteral("dev"), QStringLiteral("owner")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; }, 3000));
    EXPECT_NE(avatar.fillColor(), memberFill);
    count.paints = 0;

    d.setUser({QStringLiteral("dev"), QStringLiteral("Ana Lee"), QString()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; }, 3000));
    EXPECT_EQ(avatar.initials(), QStringLiteral("AL"));
}

// A room switch gives the rows' avatars the new room's people, and the new room's roles are
// learnt while the rows paint (the directory is asked then). Each avatar paints once, in the
// colour its role gives: roles arriving before an avatar's pending paint ask for no other.
TEST_F(PersonAvatarTest, RolesLearntWhileTheRowsPaintAskForNoSecondPaint)
{
    auto& d = people.directory;
    PersonAvatarConfig ana{QStringLiteral("Ana"), QStringLiteral("ana")};
    ana.roomId = QStringLiteral("old");
    PersonAvatarConfig bo{QStringLiteral("Bo"), QStringLiteral("bo")};
    bo.roomId = QStringLiteral("old");
    people.host.resize(120, 40);
    auto* first = new PersonAvatar(ana, &people.host);
    auto* second = new PersonAvatar(bo, &people.host);
    second->move(60, 0);
    people.host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&people.host));
    test::drainEvents();
    d.setRoomTeam(QStringLiteral("new"), QStringLiteral("team"));

    struct LearnOnPaint : QObject
    {
        std::function<void()> learn;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && learn)
                std::exchange(learn, {})();
            return false;
        }
    } learner;
    learner.learn = [&d] {
        d.setTeamMembers(QStringLiteral("team"), {{QStringLiteral("cy"), QStringLiteral("owner")},
                                                  {QStringLiteral("di"), QStringLiteral("admin")}});
    };
    first->installEventFilter(&learner);
    second->installEventFilter(&learner);
    test::PaintCount painted{first, second};
    painted.countAfter([&] {
        PersonAvatarConfig cy{QStringLiteral("Cy"), QStringLiteral("cy")};
        cy.roomId = QStringLiteral("new");
        PersonAvatarConfig di{QStringLiteral("Di"), QStringLiteral("di")};
        di.roomId = QStringLiteral("new");
        first->setConfig(cy);
        second->setConfig(di);
    });
    ASSERT_FALSE(learner.learn) << "the roles were learnt during the paint";
    EXPECT_EQ(painted.count(first), 1);
    EXPECT_EQ(painted.count(second), 1);
    const Brightness b = currentTokens().brightness;
    EXPECT_EQ(second->fillColor(), personFill(statusHueColor(StatusHue::blue, b), AppleColors::getSystemBackground(b)));
    EXPECT_TRUE(test::closeColour(test::pixelAt(*second, 16, 3), second->fillColor()));
}

// The fill and the fitted initials are worked out once and shared by the avatars: an avatar
// given another person, size, brightness or pack paints as one made for it, in the fill the
// person's role and the theme give.
TEST_F(PersonAvatarTest, AReboundAvatarPaintsAsOneMadeForItsPersonAndTheme)
{
    auto& d = people.directory;
    d.setUser({QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), QString()});
    d.setUser({QStringLiteral("u2"), QStringLiteral("Wilhelmina Mwangi-Wood"), QString()});
    d.setRoomTeam(QStringLiteral("room"), QStringLiteral("team"));
    d.setTeamMembers(QStringLiteral("team"), {{QStringLiteral("u1"), QStringLiteral("owner")}});
    const auto config = [](const char* id, PersonAvatarSize size = PersonAvatarSize::md, const char* room = "") {
        PersonAvatarConfig made{QStringLiteral("Given Name"), QString::fromLatin1(id), QString(), size};
        made.roomId = QString::fromLatin1(room);
        return made;
    };
    struct Case
    {
        const char* what;
        PersonAvatarConfig config;
        Brightness brightness;
        const char* pack;
    };
    const Case cases[] = {
        {"another person", config("u2"), Brightness::Light, "modern"},
        {"the first again", config("u1"), Brightness::Light, "modern"},
        {"the owner in its room", config("u1", PersonAvatarSize::md, "room"), Brightness::Light, "modern"},
        {"larger", config("u2", PersonAvatarSize::xl), Brightness::Light, "modern"},
        {"smallest", config("u2", PersonAvatarSize::xs), Brightness::Light, "modern"},
        {"dark", config("u1", PersonAvatarSize::md, "room"), Brightness::Dark, "modern"},
        {"another pack", config("u2"), Brightness::Dark, "game_of_life"},
        {"no id", config(""), Brightness::Light, "game_of_life"},
    };
    PersonAvatar reused(config("u1"), &people.host);
    people.host.show();
    reused.show();
    reused.grab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ThemeGuard theme(c.pack, c.brightness);
        reused.setConfig(c.config);
        PersonAvatar fresh(c.config, &people.host);
        fresh.show();
        EXPECT_EQ(reused.grab().toImage(), fresh.grab().toImage());
        const AppTokens& tokens = currentTokens();
        ASSERT_EQ(tokens.brightness, c.brightness);
        const QColor expected = personFill(personAvatarHue(&d, c.config.roomId, c.config.id, reused.identity().displayName,
                                                           tokens.brightness),
                                           AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness).surface);
        EXPECT_EQ(reused.fillColor(), expected);
    }
}

// The initials are scaled to fit the disc: each text and size fits, whatever was fitted before.
TEST(AvatarDiscFontTest, InitialsFitTheirDiscWhateverWasFittedBefore)
{
    for (const double side : {88.0, 18.0, 40.0, 18.0, 88.0}) {
        for (const QString& text : {QStringLiteral("WM"), QStringLiteral("I"), QStringLiteral("WW")}) {
            SCOPED_TRACE(QString(text + QLatin1Char(' ') + QString::number(side)).toStdString());
            const QRectF rect(0, 0, side, side);
            const QFont base = avatarDiscBaseFont(rect, 0.38);
            const QFont font = avatarDiscFont(base, rect, text);
            const double wide = QFontMetricsF(font).horizontalAdvance(text);
            EXPECT_LE(wide, side * 0.9 + 0.5);
            // No smaller than it has to be: the base size when the text fits at it.
            if (QFontMetricsF(base).horizontalAdvance(text) <= side * 0.9)
                EXPECT_EQ(font, base);
        }
    }
}

TEST_F(PersonAvatarTest, DiametersBySize)
{
    const std::pair<PersonAvatarSize, int> sizes[] = {{PersonAvatarSize::xs, 18}, {PersonAvatarSize::sm, 24},
                                                      {PersonAvatarSize::md, 32}, {PersonAvatarSize::lg, 40},
                                                      {PersonAvatarSize::xl, 88}};
    for (const auto& [size, diameter] : sizes)
        EXPECT_EQ(PersonAvatar::diameterOf(size), diameter);
    PersonAvatar custom({QStringLiteral("X"), {}, {}, PersonAvatarSize::md, 40}, &people.host);
    EXPECT_EQ(custom.size(), QSize(40, 40));
}

TEST_F(PersonAvatarTest, IdentityStaysWatchedWhileAnyViewShowsIt)
{
    QSignalSpy watched(&people.directory, &PersonDirectory::identityWatched);
    QSignalSpy released(&people.directory, &PersonDirectory::identityReleased);
    {
        PersonAvatar a({QStringLiteral("A"), QStringLiteral("u9")}, &people.host);
        PersonName name({QStringLiteral("A"), QStringLiteral("u9")}, &people.host);
        PersonAvatar noId({QStringLiteral("B")}, &people.host);
        EXPECT_EQ(people.directory.watchCount(QStringLiteral("u9")), 2);
        EXPECT_EQ(watched.count(), 1);
        EXPECT_EQ(released.count(), 0);
    }
    EXPECT_EQ(people.directory.watchCount(QStringLiteral("u9")), 0);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.first().first().toString(), QStringLiteral("u9"));
}

// Controls are made before they are placed: they follow the directory of the window they end up
// in (a row's child included), and another window's once moved there; outside any window they
// show what they were given.
TEST_F(PersonAvatarTest, ControlsFollowTheDirectoryOfTheWindowTheyArePlacedIn)
{
    people.directory.setUser({QStringLiteral("u5"), QStringLiteral("Grace Hopper"), QString()});
    InMemoryPersonDirectory other;
    other.setUser({QStringLiteral("u5"), QStringLiteral("Grace Brewster"), QString()});
    QWidget otherWindow;
    PersonDirectory::attach(otherWindow, other);

    PersonName name({QStringLiteral("Given"), QStringLiteral("u5")});
    PersonAvatar avatar({QStringLiteral("Given"), QStringLiteral("u5")});
    EXPECT_EQ(name.displayName(), QStringLiteral("Given"));
    EXPECT_EQ(avatar.initials(), QStringLiteral("G"));
    EXPECT_EQ(people.directory.watchCount(QStringLiteral("u5")), 0);

    QWidget row;
    name.setParent(&row);
    avatar.setParent(&row);
    row.setParent(&people.host);
    // Placed with its row: known once it is laid out to be shown.
    name.ensurePolished();
    avatar.ensurePolished();
    EXPECT_EQ(name.displayName(), QStringLiteral("Grace Hopper"));
    EXPECT_EQ(avatar.initials(), QStringLiteral("GH"));
    EXPECT_EQ(people.directory.watchCount(QStringLiteral("u5")), 2);
    people.directory.setUser({QStringLiteral("u5"), QStringLiteral("Ada Lovelace"), QString()});
    EXPECT_EQ(name.displayName(), QStringLiteral("Ada Lovelace"));

    name.setParent(&otherWindow);
    avatar.setParent(&otherWindow);
    EXPECT_EQ(name.displayName(), QStringLiteral("Grace Brewster"));
    EXPECT_EQ(avatar.initials(), QStringLiteral("GB"));
    EXPECT_EQ(people.directory.watchCount(QStringLiteral("u5")), 0);
    EXPECT_EQ(other.watchCount(QStringLiteral("u5")), 2);
    people.directory.setUser({QStringLiteral("u5"), QStringLiteral("Not Followed"), QString()});
    EXPECT_EQ(name.displayName(), QStringLiteral("Grace Brewster"));
}

// A recycled avatar takes another person: their initials, size and watch; the
// first person is let go, and the same person keeps being watched.
TEST_F(PersonAvatarTest, AnAvatarGivenAnotherPersonShowsAndWatchesThem)
{
    people.directory.setUser({QStringLiteral("u3"), QStringLiteral("Grace Hopper"), QString()});
    PersonAvatar avatar({QStringLiteral("Ada Lovelace"), QStringLiteral("u1")}, &people.host);
    EXPECT_EQ(avatar.initials(), QStringLiteral("AL"));
    EXPECT_EQ(people.directory.watchCount(QStringLiteral("u1")), 1);

    avatar.setConfig({QStringLiteral("someone"), QStringLiteral("u3"), QString(), PersonAvatarSize::lg});
    EXPECT_EQ(avatar.initials(), QStringLiteral("GH")) << "the directory's name first";
    EXPECT_EQ(avatar.size(), QSize(40, 40));
    EXPECT_EQ(people.directory.watchCount(QStringLiteral("u1")), 0);
    EXPECT_EQ(people.directory.watchCount(QStringLiteral("u3")), 1);

    avatar.setConfig({QStringLiteral("Grace"), QStringLiteral("u3"), QString(), PersonAvatarSize::md, {}, QStringLiteral("room")});
    EXPECT_EQ(people.directory.watchCount(QStringLiteral("u3")), 1);
    EXPECT_EQ(avatar.size(), QSize(32, 32));
    people.directory.setUser({QStringLiteral("u3"), QStringLiteral("Grace Brewster"), QString()});
    EXPECT_EQ(avatar.initials(), QStringLiteral("GB")) << "it follows the person it shows now";
}

TEST_F(PersonAvatarTest, PersonNameShowsTheLiveNameThroughFormat)
{
    people.directory.setUser({QStringLiteral("u3"), QStringLiteral(" <b>Linus</b> "), QString()});
    PersonName plain({QStringLiteral("Fallback"), QStringLiteral("u3")}, &people.host);
    // Remote text stays plain: the tags are shown, not interpreted.
    EXPECT_EQ(plain.text(), QStringLiteral("<b>Linus</b>"));

    PersonNameConfig formatted{QStringLiteral("Fallback"), QStringLiteral("u3")};
    formatted.format = [](const QString& n) -> std::optional<QString> {
        if (n.isEmpty())
            return std::nullopt;
        return QStringLiteral("by ") + n;
    };
    PersonName byLine(formatted, &people.host);
    EXPECT_EQ(byLine.text(), QStringLiteral("by <b>Linus</b>"));

    people.directory.setUser({QStringLiteral("u3"), QString(), QString()});
    EXPECT_EQ(plain.text(), QStringLiteral("Fallback"));
    EXPECT_EQ(byLine.text(), QStringLiteral("by Fallback"));
}

TEST_F(PersonAvatarTest, InitialAvatarLettersAndDefaults)
{
    struct Case { QString name; bool full; QString expected; };
    const Case cases[] = {
        {QStringLiteral("  design team"), false, QStringLiteral("D")},
        {QStringLiteral("design team"), true, QStringLiteral("DT")},
        {QStringLiteral("   "), false, QStringLiteral("?")},
        {QString(), true, QStringLiteral("?")},
    };
    for (const Case& c : cases) {
        InitialAvatar avatar({24, c.name, {}, {}, {}, c.full});
        EXPECT_EQ(avatar.initials(), c.expected) << c.name.toStdString();
    }
    InitialAvatar plain({40, QStringLiteral("Ops")});
    EXPECT_EQ(plain.fillColor(), currentTokens().ink(InkStep::ink08));
    EXPECT_EQ(plain.textColor(), currentTokens().ink(InkStep::ink60));
    InitialAvatar tinted({40, QStringLiteral("Ops"), QColor(0, 64, 221), QColor(Qt::white)});
    EXPECT_TRUE(test::closeColour(test::pixelAt(tinted, 20, 3), QColor(0, 64, 221)));
}

// A header shows one group after another in the same initial avatar: given another group it
// paints as one made for it, and given the same one it repaints nothing.
TEST_F(PersonAvatarTest, AnInitialAvatarGivenAnotherGroupPaintsAsOneMadeForIt)
{
    InitialAvatar reused({32, QStringLiteral("Ops")}, &people.host);
    people.host.show();
    reused.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&people.host));
    const InitialAvatarConfig others[] = {
        {32, QStringLiteral("Design")},
        {40, QStringLiteral("Design team"), QColor(0, 64, 221), QColor(Qt::white), {}, true},
        {24, QStringLiteral("Ops")},
    };
    for (const InitialAvatarConfig& other : others) {
        SCOPED_TRACE(other.name.toStdString());
        const QImage before = reused.grab().toImage();
        reused.setConfig(other);
        InitialAvatar fresh(other, &people.host);
        fresh.show();
        const QImage made = fresh.grab().toImage();
        EXPECT_NE(before, made);
        EXPECT_EQ(reused.grab().toImage(), made);
        EXPECT_EQ(reused.accessibleName(), fresh.accessibleName());
    }
    test::PaintCount painted{&reused};
    painted.countAfter([&] { reused.setConfig(others[2]); });
    EXPECT_EQ(painted.count(&reused), 0);
}

TEST_F(PersonAvatarTest, AvatarPhotoKeepsItsFallbackWhenThePhotoFails)
{
    server.setHandler([](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::text(500, "down"); });
    AvatarPhoto broken(photoUrl(QStringLiteral("/x.png")), 32, new QLabel(QStringLiteral("fallback")), &people.host);
    ASSERT_TRUE(server.waitForRequests(1));
    // The failed answer is handled: the fallback stays.
    ASSERT_TRUE(transport.waitUntilIdle());
    EXPECT_EQ(transport.started(), 1);
    EXPECT_FALSE(broken.hasPhoto());
    EXPECT_FALSE(broken.fallback()->isHidden());

    server.setHandler([this](const test::HttpTestServer::Request&) {
        test::HttpTestServer::Reply reply;
        reply.body = photo;
        return reply;
    });
    AvatarPhoto good(photoUrl(QStringLiteral("/y.png")), 32, new QLabel(QStringLiteral("fallback")), &people.host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return good.hasPhoto(); }, 3000));
    EXPECT_TRUE(good.fallback()->isHidden());
}

// A recycled avatar drawing its initials from lines shared with other rows paints
// what a fresh avatar of the same person paints, also after it moves to another
// person or the person is renamed.
TEST_F(PersonAvatarTest, SharedInitialsPaintAsAFreshAvatarAfterEveryChange)
{
    people.directory.setUser({QStringLiteral("u-ada"), QStringLiteral("Ada Lovelace"), QString()});
    people.directory.setUser({QStringLiteral("u-sam"), QStringLiteral("Sam Hill"), QString()});
    const auto lines = std::make_shared<RowTextLines>();
    PersonAvatar recycled({QStringLiteral("Ada Lovelace"), QStringLiteral("u-ada")}, &people.host);
    recycled.setTextLines(lines);
    const auto matchesFresh = [&](const PersonAvatarConfig& config) {
        PersonAvatar fresh(config, &people.host);
        return recycled.grab().toImage() == fresh.grab().toImage();
    };
    EXPECT_TRUE(matchesFresh({QStringLiteral("Ada Lovelace"), QStringLiteral("u-ada")}));

    recycled.setConfig({QStringLiteral("Sam Hill"), QStringLiteral("u-sam")});
    EXPECT_EQ(recycled.initials(), QStringLiteral("SH"));
    EXPECT_TRUE(matchesFresh({QStringLiteral("Sam Hill"), QStringLiteral("u-sam")}));

    recycled.setConfig({QStringLiteral("Sam Hill"), QStringLiteral("u-sam"), QString(), PersonAvatarSize::lg});
    EXPECT_TRUE(matchesFresh({QStringLiteral("Sam Hill"), QStringLiteral("u-sam"), QString(), PersonAvatarSize::lg}));

    people.directory.setUser({QStringLiteral("u-sam"), QStringLiteral("Wendy Zhou"), QString()});
    EXPECT_EQ(recycled.initials(), QStringLiteral("WZ"));
    EXPECT_TRUE(matchesFresh({QStringLiteral("Wendy Zhou"), QStringLiteral("u-sam"), QString(), PersonAvatarSize::lg}));
    // The shared lines were drawn from, not only filled.
    recycled.grab();
    EXPECT_GT(lines->reusedDraws(), 0);
}

// The largest channel difference between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST(FilledDisc, DrawsAsTheEllipseDoesWhetherFromTheCacheOrNot)
{
    struct Case { QRectF rect; QPointF offset; double dpr; QColor fill; };
    const Case cases[] = {
        {QRectF(4, 4, 32, 32), {}, 1, QColor(40, 120, 200)},            // whole pixels: the cache
        {QRectF(4, 4, 32, 32), {3, 5}, 2, QColor(200, 40, 90, 128)},    // translucent, translated, doubled
        {QRectF(4.5, 3.25, 20, 20), {}, 1, QColor(10, 160, 60)},        // between pixels: drawn
        {QRectF(2, 2, 40, 24), {1, 1}, 1.5, QColor(90, 90, 90, 60)},    // an oval at a fractional density
    };
    for (const Case& c : cases) {
        const auto paint = [&c](auto draw) {
            QImage image(QSize(96, 96), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.dpr);
            image.fill(QColor(250, 240, 230));
            QPainter painter(&image);
            painter.translate(c.offset);
            draw(painter);
            return image;
        };
        const QImage expected = paint([&c](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(c.fill);
            p.drawEllipse(c.rect);
        });
        // Twice: the second disc comes from the cache the first filled.
        for (int pass = 0; pass < 2; ++pass) {
            const QImage drawn = paint([&c](QPainter& p) { paintFilledDisc(p, c.rect, c.fill); });
            EXPECT_LE(largestDifference(drawn, expected), 2) << c.rect.x() << "," << c.rect.y() << " pass " << pass;
        }
    }
}

} // namespace
} // namespace tolvik
