#include "chat/chat_service.h"
#include "core/config/app_constants.h"
#include "database/cache_test_support.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "models/user/user.h"
#include "providers/auth/account_deletion.h"
#include "providers/auth/auth_notifier.h"
#include "providers/client_update/update_feed_provider.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/settings/account_parts.h"
#include "screens/settings/account_section.h"
#include "screens/settings/danger_zone_section.h"
#include "screens/settings/profile_screen.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/account/account_cleanup.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/chat/data/pending_thread_store.h"
#include "services/chat/share/share_staging.h"
#include "services/client_update/appcast_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/http_transport.h"
#include "services/presence/gateway_presence_service.h"
#include "services/users/gateway_identity_service.h"
#include "services/users/user_cache_helper.h"
#include "services/users/user_service.h"
#include "store.h"
#include "support/auth_provider_override.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/fixtures/hosted_auth_over_stand_in.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "widgets/panels/panel_route.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include "widgets/ui/text/app_label.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

// --- Rules without a window --------------------------------------------------

TEST(AccountPageRules, DisplayNameRules)
{
    const QString blank = QStringLiteral("Please enter a display name");
    const QString tooShort = QStringLiteral("Display name must be at least 2 characters");
    struct Case
    {
        QString text;
        QString blankMessage;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {"a", {}, tooShort},         {" a  ", {}, tooShort},   {"   ", {}, tooShort}, // the account page has one text
        {"   ", blank, blank},       {"", blank, blank},       {"a", blank, tooShort},
        {" Al ", blank, std::nullopt}, {"Al", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayNameProblem(c.text, c.blankMessage), c.problem) << c.text.toStdString();
}

TEST(AccountPageRules, StatusLineAddsTheCallOnlyUnderAnotherStatus)
{
    EXPECT_EQ(ownStatusLine(UserStatus::busy, true), QStringLiteral("busy · in a call"));
    EXPECT_EQ(ownStatusLine(UserStatus::inCall, true), QStringLiteral("in a call"));
    EXPECT_EQ(ownStatusLine(UserStatus::dnd, false), QStringLiteral("do not disturb"));
    EXPECT_EQ(ownStatusLine(UserStatus::inMeeting, false), QStringLiteral("in a meeting"));
    EXPECT_EQ(ownStatusLook(UserStatus::online).colour, QColor(0x30, 0xD1, 0x58));
    EXPECT_EQ(ownStatusLook(UserStatus::offline).colour, QColor(0x8E, 0x8E, 0x93));
}

TEST(AccountPageRules, SkillLabels)
{
    EXPECT_EQ(AccountSection::formatSkill("product_manager"), "Product Manager");
    EXPECT_EQ(AccountSection::formatSkill("data science"), "Data science");
    EXPECT_EQ(AccountSection::formatSkill("a__b"), "A  B");
    EXPECT_EQ(AccountSection::formatSkill("iOS_dev"), "IOS Dev");
}

TEST(AccountPageRules, DeletionRefusalMessages)
{
    const QString fallback = QStringLiteral("Failed to delete account");
    const std::pair<QByteArray, QString> cases[] = {
        {R"({"detail":"Owners must transfer their teams first"})", "Owners must transfer their teams first"},
        {R"({"message":"Try again later"})", "Try again later"},
        {R"({"detail":{},"message":"y"})", fallback}, // an object detail hides the message
        {R"({"detail":"","message":"y"})", fallback},
        {R"({"detail":null,"message":"y"})", "y"},
        {R"({"message":42})", fallback},
        {R"(["detail"])", fallback},
        {"", fallback},
        {"<html>Bad gateway</html>", fallback},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(AccountDeletionNotifier::refusalMessage(body), expected) << body.toStdString();
}

TEST(AccountPageRules, UploadCopyIsAtMost512AndJpeg)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.png");
    QImage image(1200, 600, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    ASSERT_TRUE(image.save(wide));
    const QString copy = avatarUploadCopy(wide);
    const QImage read(copy);
    EXPECT_EQ(read.size(), QSize(512, 256));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(3).startsWith("\xFF\xD8\xFF")); // JPEG
    file.close();
    QFile::remove(copy);

    const QString small = dir.filePath("small.png");
    ASSERT_TRUE(QImage(100, 80, QImage::Format_RGB32).save(small));
    const QString smallCopy = avatarUploadCopy(small);
    EXPECT_EQ(QImage(smallCopy).size(), QSize(100, 80)); // never enlarged
    QFile::remove(smallCopy);

    const QString junk = dir.filePath("junk.png");
    QFile junkFile(junk);
    ASSERT_TRUE(junkFile.open(QIODevice::WriteOnly));
    junkFile.write("not an image");
    junkFile.close();
    EXPECT_THROW(avatarUploadCopy(junk), std::runtime_error);
}

TEST(AccountPageRules, SessionStopsRunOnWhenOneFails)
{
    QStringList ran;
    SessionStops stops;
    stops.clearCallQueue = [&ran] {
        ran << "queue";
        throw std::runtime_error("queue");
    };
    stops.stopRingtone = [&ran]() -> QCoro::Task<void> {
        ran << "ringtone";
        throw std::runtime_error("ringtone");
        co_return;
    };
    stops.unsubscribeBanners = [&ran]() -> QCoro::Task<void> {
        ran << "banners";
        co_return;
    };
    test::waitForTask(stopSessionServices(stops));
    EXPECT_EQ(ran, (QStringList{"queue", "ringtone", "banners"}));
}

// --- Pages over a real sign-in against the stand-in -------------------------

struct RecordedNote
{
    QString text;
    bool error;
};

class AccountPagesTest : public test::CacheFolderTest
{
protected:
    void SetUp() override
    {
        client = test::hostedAuthClientOverStandIn(backend, storage);
        service = std::make_shared<SupabaseAuthService>(client.get());
        test::showProcessTokens([this]() -> std::optional<QString> {
            const std::optional<AuthSession> session = service->currentSession();
            return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        });
        users = std::make_unique<UserService>(BackendJsonClient(process_sign_in::tokenSource()), [this]() -> std::optional<SignedInUser> {
            return SignedInUser{account.userId, account.email};
        });
        identities = std::make_unique<GatewayIdentityService>(
            [](const QString&, auto) { return GatewayIdentityService::Remover([] {}); },
            [](QStringList) -> QCoro::Task<QList<Json>> { co_return QList<Json>(); }, [] { return true; });
        state = std::make_unique<StateContainer>(
            root,
            std::vector<ProviderOverride>{
                navigationProvider.overrideWith(
                    [](StateContainer&) { return std::make_unique<NavigationNotifier>(ActiveFeatureStore{}); }),
                supabaseAuthServiceProvider.overrideWith(
                    [this](StateContainer&) { return std::make_unique<SupabaseAuthServiceHolder>(service); }),
                test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
                userCacheProvider.overrideWith([this](StateContainer&) {
                    if (!userDisk)
                        userDisk.emplace(account.userId);
                    return std::make_unique<UserCacheNotifier>(*users, *userDisk, *identities);
                }),
                // Presence that watches nobody: the pages only read it.
                ownPresenceProvider.overrideWith([this](StateContainer&) {
                    return std::make_unique<OwnPresenceNotifier>(presence, [] { return std::optional<QString>(); });
                }),
                ownStatusProvider.inScope(),
                ownActivityProvider.inScope(),
            });
        chatDb = std::make_unique<ChatDatabaseHelper>([this] { return dir.filePath("brisko_chat.db"); });
    }
    void TearDown() override
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
            route->dismiss();
        delete page;
        test::drainEvents();
        state.reset();
        if (userDisk)
            test::waitForTask(userDisk->close());
        test::hideProcessTokens();
        test::hideFromProcess(*client);
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    AuthNotifier& auth() { return state->read(authProvider); }

    void signIn(const QString& name = QStringLiteral("Demo User"))
    {
        account = backend.createAccount(QStringLiteral("demo@example.com"), name);
        test::waitForTask(auth().signInWithPassword(account.email, account.password));
        ASSERT_TRUE(test::pumpUntil([this] { return auth().state().user.has_value(); }));
    }

    AccountNote recorder()
    {
        return [this](const QString& text, bool error, qint64) { notes.append({text, error}); };
    }
    QStringList noteTexts() const
    {
        QStringList out;
        for (const RecordedNote& note : notes)
            out << note.text;
        return out;
    }
    int requestsTo(const QString& path, const QByteArray& method)
    {
        int count = 0;
        for (const devbackend::HttpRequest& request : backend->requestLog())
            count += request.path == path && request.method == method;
        return count;
    }
    // The one shown: replaced controls linger hidden until deleted.
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        for (T* widget : page->findChildren<T*>(name)) {
            if (widget->isVisibleTo(page))
                return widget;
        }
        return nullptr;
    }
    void tap(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        test::drainEvents();
    }
    void settlePanels()
    {
        clock.advanceMs(400);
        test::drainEvents();
    }
    PanelRoute* openPanel() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        return routes.isEmpty() ? nullptr : routes.last();
    }
    void answer(const QString& button)
    {
        settlePanels();
        PanelRoute* route = openPanel();
        ASSERT_NE(route, nullptr);
        tap(route->findChild<AppButton*>(button));
        settlePanels();
    }
    QString picture()
    {
        const QString path = dir.filePath(QStringLiteral("face.jpg"));
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path, "JPEG");
        return path;
    }

    AccountSection* openAccount(std::optional<AppcastVersionInfo> version = std::nullopt)
    {
        appcast = std::make_unique<AppcastService>([version]() -> std::optional<QString> {
            if (!version)
                return std::nullopt;
            return QStringLiteral("<rss xmlns:sparkle=\"urn:x\"><channel><item><sparkle:shortVersionString>%1"
                                  "</sparkle:shortVersionString><sparkle:version>%2</sparkle:version>"
                                  "<description>%3</description></item></channel></rss>")
                .arg(version->version, version->build, version->description);
        });
        AccountSection::Options options;
        options.edits = OwnProfileEdits::over(*users);
        options.latestVersion = latestVersionFrom(*appcast);
        options.note = recorder();
        options.gamification = [] { return false; };
        options.pickImage = [this](QWidget*) -> std::optional<QString> { return picked; };
        auto* section = new AccountSection(*state, std::move(options), &window.window);
        page = section;
        section->resize(800, 900);
        section->show();
        test::drainEvents();
        return section;
    }

    ProfileScreen* openProfile(int width = 1000)
    {
        appcast = std::make_unique<AppcastService>([]() -> std::optional<QString> { return std::nullopt; });
        window.window.resize(width, 800);
        ProfileScreen::Options options;
        options.edits = OwnProfileEdits::over(*users);
        options.latestVersion = latestVersionFrom(*appcast);
        options.note = recorder();
        options.gamification = [] { return false; };
        options.pickImage = [this](QWidget*) -> std::optional<QString> { return picked; };
        options.go = [this](const QString& to) { went << to; };
        options.stops = failingStops();
        options.narrowRail = [] { return new QWidget(); };
        auto* screen = new ProfileScreen(*state, std::move(options), &window.window);
        page = screen;
        screen->resize(width, 800);
        screen->show();
        test::drainEvents();
        return screen;
    }

    DangerZoneSection* openDangerZone()
    {
        DangerZoneSection::Options options;
        options.go = [this](const QString& to) { went << to; };
        options.note = recorder();
        options.stops = failingStops();
        options.stores.chatDatabase = chatDb.get();
        options.stores.outbox = &outbox;
        options.stores.preferences = &prefs;
        auto* section = new DangerZoneSection(*state, std::move(options), &window.window);
        page = section;
        section->resize(800, 600);
        section->show();
        test::drainEvents();
        return section;
    }

    // Every stop fails: the flows must go on regardless.
    SessionStops failingStops()
    {
        SessionStops stops;
        stops.clearCallQueue = [this] {
            stopped << "queue";
            throw std::runtime_error("no queue");
        };
        stops.stopRingtone = [this]() -> QCoro::Task<void> {
            stopped << "ringtone";
            throw std::runtime_error("no player");
            co_return;
        };
        stops.unsubscribeBanners = [this]() -> QCoro::Task<void> {
            stopped << "banners";
            throw std::runtime_error("no feed");
            co_return;
        };
        return stops;
    }

    QString storedName() { return backend->chat().displayName(account.userId); }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::FakeSecureStore keychain;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
    Preferences& prefs = test::freshProcessPreferences();
    SessionManager sessions{&prefs};
    AccountSlots slots;
    std::unique_ptr<HostedAuthClient> client;
    std::shared_ptr<SupabaseAuthService> service;
    std::unique_ptr<UserService> users;
    std::unique_ptr<GatewayIdentityService> identities;
    // Presence over a gateway that never connects: the pages only read it.
    ChatGateway idleGateway;
    GatewayPresenceService presence{idleGateway};
    std::unique_ptr<AppcastService> appcast;
    std::unique_ptr<ChatDatabaseHelper> chatDb;
    // Queues under the app data folder, where the stuck one below is made.
    OutboxRegistry outbox;
    std::optional<UserCacheHelper> userDisk; // the signed-in account's, made with the cache
    test::DevBackendAccount account;
    QTemporaryDir dir;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    test::SnackWindow window{1000, 800};
    QPointer<QWidget> page;
    std::optional<QString> picked;
    QList<RecordedNote> notes;
    QStringList went;
    QStringList stopped;
};

TEST_F(AccountPagesTest, AccountNameRulesAndASavedName)
{
    signIn();
    openAccount();
    auto* field = find<AppInput>("account-display-name");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Demo User");

    field->setText(QStringLiteral(" a "));
    tap(find("account-display-name-save"));
    field->setText(QStringLiteral("Demo User"));
    tap(find("account-display-name-save")); // unchanged: nothing sent, nothing said
    EXPECT_EQ(noteTexts(), QStringList{"Display name must be at least 2 characters"});
    EXPECT_EQ(requestsTo("/api/v1/users/me", "PUT"), 0);

    field->setText(QStringLiteral("  Dee Mo "));
    tap(find("account-display-name-save"));
    ASSERT_TRUE(test::pumpUntil([this] { return notes.size() == 2; }));
    EXPECT_EQ(notes.last().text, "Display name updated");
    EXPECT_EQ(auth().state().user->displayName, "Dee Mo");
    EXPECT_EQ(storedName(), "Dee Mo");
    EXPECT_EQ(requestsTo("/auth/v1/user", "PUT"), 1);
}

TEST_F(AccountPagesTest, AccountNameRefusedByTheBackendIsNotReportedAsSaved)
{
    signIn();
    openAccount();
    backend->overrideRoute("PUT", "/api/v1/users/me",
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "Database unavailable"}}));
    find<AppInput>("account-display-name")->setText(QStringLiteral("Dee Mo"));
    tap(find("account-display-name-save"));
    ASSERT_TRUE(test::pumpUntil([this] { return !notes.isEmpty(); }));
    test::drainEvents();
    EXPECT_EQ(noteTexts(), QStringList{"Failed to update display name: Failed to update user"});
    EXPECT_TRUE(notes.last().error);
    EXPECT_EQ(auth().state().user->displayName, "Demo User");
    EXPECT_EQ(requestsTo("/auth/v1/user", "PUT"), 0); // the identity provider keeps the old name too
}

TEST_F(AccountPagesTest, AccountFieldFollowsRemoteNamesUntilEdited)
{
    signIn();
    openAccount();
    auto* field = find<AppInput>("account-display-name");
    User renamed = *auth().state().user;
    renamed.displayName = QStringLiteral("Renamed Elsewhere");
    auth().updateCurrentUser(renamed);
    EXPECT_EQ(field->text(), "Renamed Elsewhere");

    field->setText(QStringLiteral("My draft"));
    renamed.displayName = QStringLiteral("Again Elsewhere");
    auth().updateCurrentUser(renamed);
    EXPECT_EQ(field->text(), "My draft");

    // A new photo elsewhere shows, unless a picked one is on screen.
    auto* section = static_cast<AccountSection*>(page.data());
    auth().updateCurrentUser(renamed.copyWith(QStringLiteral("https://cdn.example/new.png")));
    EXPECT_EQ(section->shownAvatarUrl(), "https://cdn.example/new.png");
}

TEST_F(AccountPagesTest, AccountPhotoUploadFailureKeepsThePickedPhoto)
{
    signIn();
    auto* section = openAccount();
    picked = picture();
    backend->overrideRoute("POST", "/api/v1/users/me/avatar",
                           devbackend::ScriptedAnswer::json(413, Json{{"detail", "The image is too large"}}));
    tap(find("account-change-photo"));
    ASSERT_TRUE(test::pumpUntil([&] { return !section->uploading() && !notes.isEmpty(); }));
    EXPECT_EQ(requestsTo("/api/v1/users/me/avatar", "POST"), 1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].text.startsWith("Failed to update avatar: ")) << notes[0].text.toStdString();
    EXPECT_EQ(section->pickedImage(), picked);
    EXPECT_NE(find("picked-photo"), nullptr);

    backend->clearOverrides();
    tap(find("account-change-photo"));
    ASSERT_TRUE(test::pumpUntil([&] { return !section->uploading(); }));
    EXPECT_EQ(notes.last().text, "Avatar updated") << notes.last().text.toStdString();
    EXPECT_FALSE(section->pickedImage());
    EXPECT_TRUE(section->shownAvatarUrl().contains("/storage/v1/object/public/avatars/"));
    EXPECT_EQ(auth().state().user->avatarUrl, section->shownAvatarUrl());
}

TEST_F(AccountPagesTest, SkillsLoadEditAndSave)
{
    signIn();
    ASSERT_TRUE(test::waitForTask(users->updateSkills({"writer", "founder"})));
    auto* section = openAccount();
    ASSERT_TRUE(test::pumpUntil([&] { return section->skillsLoaded(); }));
    EXPECT_EQ(section->skills(), (QStringList{"writer", "founder"}));
    // The suggestions settle with the rest of the page (the usage card loads beside them).
    EXPECT_TRUE(test::pumpUntil([&] { return find("skill-suggest-product_manager") != nullptr; }, 2000));
    EXPECT_EQ(find("skill-suggest-writer"), nullptr);

    section->addSkill(QStringLiteral("  Writer "));
    auto* custom = find<AppInput>("skills-custom");
    custom->setText(QStringLiteral("Product Manager"));
    tap(find("skills-add-custom"));
    EXPECT_EQ(custom->text(), QString());
    EXPECT_EQ(section->skills(), (QStringList{"writer", "founder", "product manager"}));
    test::drainEvents();
    EXPECT_NE(find("skill-suggest-product_manager"), nullptr); // not the same skill
    tap(find("skill-suggest-product_manager"));
    section->removeSkill(QStringLiteral("founder"));
    EXPECT_EQ(section->skills(), (QStringList{"writer", "product manager", "product_manager"}));
    EXPECT_TRUE(noteTexts().isEmpty());
    EXPECT_EQ(requestsTo("/api/v1/users/me", "PUT"), 1); // only the fixture's own write

    for (int i = 0; section->skills().size() < AccountSection::kMaxSkills; ++i)
        section->addSkill(QStringLiteral("skill %1").arg(i));
    section->addSkill(QStringLiteral("writer"));
    EXPECT_TRUE(noteTexts().isEmpty());
    section->addSkill(QStringLiteral("one more"));
    EXPECT_EQ(noteTexts(), QStringList{"Maximum 20 skills allowed"});

    tap(find("skills-save"));
    ASSERT_TRUE(test::pumpUntil([this] { return notes.size() == 2; }));
    EXPECT_EQ(notes.last().text, "Skills updated");
    EXPECT_EQ(test::waitForTask(users->getMySkills()), section->skills());
}

TEST_F(AccountPagesTest, SkillsLoadFailureOffersRetryAndBlocksSave)
{
    signIn();
    backend->overrideRoute("GET", "/api/v1/users/me", devbackend::ScriptedAnswer::json(503, Json{{"detail", "Down"}}));
    auto* section = openAccount();
    ASSERT_TRUE(test::pumpUntil([&] { return find("skills-failure") != nullptr; }));
    EXPECT_FALSE(section->skillsLoaded());
    EXPECT_TRUE(find<SettingsText>("skills-failure-text")->text().startsWith("Failed to load skills"));
    auto* save = find<AppButton>("skills-save");
    EXPECT_FALSE(save->interactionEnabled());
    section->addSkill(QStringLiteral("tester"));
    section->saveSkills();
    test::drainEvents();
    EXPECT_EQ(requestsTo("/api/v1/users/me", "PUT"), 0); // the stored list is never overwritten blind

    backend->clearOverrides();
    tap(find("skills-retry"));
    ASSERT_TRUE(test::pumpUntil([&] { return section->skillsLoaded(); }));
    EXPECT_TRUE(section->skills().isEmpty()); // a record without skills
    EXPECT_TRUE(find<AppButton>("skills-save")->interactionEnabled());
    EXPECT_EQ(find("skills-failure"), nullptr);
    ASSERT_NE(find("skills-empty"), nullptr);
}

TEST_F(AccountPagesTest, VersionCardWithAndWithoutFeed)
{
    signIn();
    auto* section = openAccount();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->versionLoading(); }));
    EXPECT_EQ(find<SettingsText>("account-version-text")->text(), "Version information unavailable");
    tap(find("account-version-row"));
    settlePanels();
    EXPECT_EQ(openPanel(), nullptr);

    delete page;
    auto* withFeed = openAccount(AppcastVersionInfo{"2.4.0", "812", "Faster sync."});
    ASSERT_TRUE(test::pumpUntil([&] { return !withFeed->versionLoading(); }));
    EXPECT_EQ(find<SettingsText>("account-version-text")->text(), "Version 2.4.0 (Build 812)");
    tap(find("account-version-row"));
    settlePanels();
    ASSERT_NE(openPanel(), nullptr);
    answer(QStringLiteral("version-close"));
    EXPECT_EQ(openPanel(), nullptr);
}

TEST_F(AccountPagesTest, EveryGroupHeadingOfTheAccountPageHasOneLook)
{
    signIn();
    openAccount();
    auto* usage = find<QWidget>(QStringLiteral("aiUsageHeading"));
    ASSERT_NE(usage, nullptr);
    auto* usageLabel = qobject_cast<SectionLabel*>(usage);
    ASSERT_NE(usageLabel, nullptr) << "the AI usage heading is drawn as the page's other headings";
    EXPECT_EQ(usageLabel->displayText(), QStringLiteral("AI USAGE"));
    int others = 0;
    for (SectionLabel* heading : page->findChildren<SectionLabel*>()) {
        if (heading == usageLabel || !heading->isVisibleTo(page))
            continue;
        ++others;
        EXPECT_EQ(heading->labelFont(), usageLabel->labelFont()) << heading->text().toStdString();
        EXPECT_EQ(heading->labelColor(), usageLabel->labelColor()) << heading->text().toStdString();
        EXPECT_EQ(heading->height(), usage->height()) << heading->text().toStdString();
    }
    EXPECT_GE(others, 3) << "PROFILE, DISPLAY NAME, SKILLS, ...";
}

TEST_F(AccountPagesTest, DeleteNeedsExactlyTheWordAndCancelChangesNothing)
{
    signIn();
    openDangerZone();
    tap(find("danger-zone-delete"));
    settlePanels();
    PanelRoute* route = openPanel();
    ASSERT_NE(route, nullptr);
    auto* input = route->findChild<AppInput*>("delete-account-confirm-input");
    auto* confirm = route->findChild<AppButton*>("confirmAccept");
    ASSERT_TRUE(input && confirm);
    for (const QString& typed : {QStringLiteral("delete"), QStringLiteral(" DELETE"), QStringLiteral("DELETE "),
                                 QStringLiteral("DELET")}) {
        input->setText(typed);
        EXPECT_FALSE(confirm->interactionEnabled()) << typed.toStdString();
    }
    input->setText(QStringLiteral("DELETE"));
    EXPECT_TRUE(confirm->interactionEnabled());
    answer(QStringLiteral("confirmCancel"));
    EXPECT_EQ(requestsTo("/api/v1/users/me", "DELETE"), 0);
    EXPECT_TRUE(auth().state().user.has_value());
    EXPECT_TRUE(went.isEmpty());
}

TEST_F(AccountPagesTest, RefusedDeletionLeavesEverything)
{
    signIn();
    openDangerZone();
    backend->overrideRoute("DELETE", "/api/v1/users/me",
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", Json::object()}, {"message", "y"}}));
    tap(find("danger-zone-delete"));
    settlePanels();
    openPanel()->findChild<AppInput*>("delete-account-confirm-input")->setText(QStringLiteral("DELETE"));
    answer(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(test::pumpUntil([this] { return !notes.isEmpty(); }));
    EXPECT_EQ(noteTexts(), QStringList{"Failed to delete account"});
    EXPECT_TRUE(auth().state().user.has_value());
    EXPECT_TRUE(backend->store().userById(account.userId).has_value());
    EXPECT_TRUE(went.isEmpty());
    EXPECT_TRUE(stopped.isEmpty());
}

TEST_F(AccountPagesTest, DeletedAccountWithAStuckOutboxStillSignsOut)
{
    signIn();
    // Unsent work this device keeps for the account.
    test::waitForTask(chatDb->drafts().saveDraft(QStringLiteral("room-1"), QStringLiteral("half a thought")));
    ASSERT_TRUE(test::waitForTask(chatDb->drafts().getDraft(QStringLiteral("room-1"))).has_value());
    ShareDraftStore::save(Json{{"text", "to share"}}, &prefs);
    // A folder where the send queue's file would be: it cannot be removed as a file.
    const QString outbox = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/chat_outbox_v2/outbox_") + account.userId + QStringLiteral(".json");
    ASSERT_TRUE(QDir().mkpath(outbox + QStringLiteral("/stuck")));

    openDangerZone();
    tap(find("danger-zone-delete"));
    settlePanels();
    openPanel()->findChild<AppInput*>("delete-account-confirm-input")->setText(QStringLiteral("DELETE"));
    answer(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(test::pumpUntil([this] { return !went.isEmpty(); }));
    EXPECT_EQ(went, QStringList{"/auth"});
    EXPECT_EQ(noteTexts(), QStringList{"Your account was deleted, but some unsent messages or drafts could not be "
                                       "removed from this device."});
    EXPECT_EQ(requestsTo("/api/v1/users/me", "DELETE"), 1);
    EXPECT_FALSE(backend->store().userById(account.userId).has_value());
    EXPECT_FALSE(auth().state().user.has_value());
    EXPECT_EQ(stopped, (QStringList{"queue", "ringtone", "banners"}));
    EXPECT_FALSE(test::waitForTask(chatDb->drafts().getDraft(QStringLiteral("room-1"))).has_value());
    EXPECT_FALSE(prefs.contains(QString::fromLatin1(ShareDraftStore::kKey)));
    settlePanels();
    EXPECT_EQ(openPanel(), nullptr); // the progress dialog is gone
    QDir(outbox).removeRecursively();
}

TEST_F(AccountPagesTest, ASecondDeletionWhileOneRunsSendsNothing)
{
    signIn();
    AccountDeletionNotifier& deletion = state->read(accountDeletionProvider);
    bool signedOut = false;
    AccountDeletionRequest request;
    request.currentSignIn = [this] {
        return state->read(supabaseAuthServiceProvider).state()->currentSession();
    };
    request.signOut = [&signedOut]() -> QCoro::Task<void> {
        signedOut = true;
        co_return;
    };
    request.stores.chatDatabase = chatDb.get();
    request.stores.outbox = &outbox;
    request.stores.preferences = &prefs;
    auto first = deletion.deleteAccount(request);
    EXPECT_TRUE(deletion.state());
    const AccountDeletionOutcome second = test::waitForTask(deletion.deleteAccount(request));
    EXPECT_EQ(second.kind, AccountDeletionOutcome::Kind::failed);
    const AccountDeletionOutcome done = test::waitForTask(std::move(first));
    EXPECT_EQ(done.kind, AccountDeletionOutcome::Kind::deleted);
    EXPECT_FALSE(deletion.state());
    EXPECT_TRUE(signedOut);
    EXPECT_EQ(requestsTo("/api/v1/users/me", "DELETE"), 1);
}

TEST_F(AccountPagesTest, DeletionWithoutASignInSendsNothing)
{
    openDangerZone();
    tap(find("danger-zone-delete"));
    settlePanels();
    openPanel()->findChild<AppInput*>("delete-account-confirm-input")->setText(QStringLiteral("DELETE"));
    answer(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(test::pumpUntil([this] { return !notes.isEmpty(); }));
    EXPECT_EQ(noteTexts(), QStringList{"Error deleting account: No authentication token available."});
    EXPECT_EQ(requestsTo("/api/v1/users/me", "DELETE"), 0);
}

TEST_F(AccountPagesTest, ProfileNameRulesSendNothing)
{
    signIn();
    openProfile();
    auto* field = find<AppInput>("profile-display-name");
    const auto shownError = [field] { return static_cast<QLabel*>(field->errorLine())->text(); };
    field->setText(QStringLiteral("    "));
    tap(find("profile-save"));
    EXPECT_EQ(shownError(), "Please enter a display name");
    field->setText(QStringLiteral(" a "));
    tap(find("profile-save"));
    EXPECT_EQ(shownError(), "Display name must be at least 2 characters");
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_TRUE(went.isEmpty());
    EXPECT_EQ(requestsTo("/api/v1/users/me", "PUT"), 0);
}

TEST_F(AccountPagesTest, ProfileUnchangedSaveLeavesWithSuccess)
{
    signIn();
    openProfile();
    ASSERT_TRUE(test::pumpUntil([this] { return find("profile-version-text") != nullptr; }));
    EXPECT_EQ(find<SettingsText>("profile-version-text")->text(), "Version information unavailable");
    tap(find("profile-save"));
    ASSERT_TRUE(test::pumpUntil([this] { return !went.isEmpty(); }));
    EXPECT_EQ(noteTexts(), QStringList{"Profile updated successfully"});
    EXPECT_EQ(went, QStringList{"/chats"});
    EXPECT_EQ(requestsTo("/api/v1/users/me", "PUT"), 0);
}

TEST_F(AccountPagesTest, ProfileFailedUploadSavesTheNameAndStays)
{
    signIn();
    auto* screen = openProfile();
    picked = picture();
    tap(find("profile-change-photo"));
    EXPECT_TRUE(find("profile-new-photo")->isVisibleTo(page));
    backend->overrideRoute("POST", "/api/v1/users/me/avatar",
                           devbackend::ScriptedAnswer::json(413, Json{{"detail", "The image is too large"}}));
    find<AppInput>("profile-display-name")->setText(QStringLiteral("Dee Mo"));
    tap(find("profile-save"));
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->saving(); }));
    test::drainEvents();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].text.startsWith("Upload failed: ")) << notes[0].text.toStdString();
    EXPECT_FALSE(noteTexts().contains("Profile updated successfully"));
    EXPECT_TRUE(went.isEmpty());
    EXPECT_EQ(screen->pickedImage(), picked);
    EXPECT_NE(find("picked-photo"), nullptr);
    EXPECT_EQ(storedName(), "Dee Mo");
    EXPECT_EQ(auth().state().user->displayName, "Dee Mo");
}

TEST_F(AccountPagesTest, ProfileNameRefusalIsAnError)
{
    signIn();
    auto* screen = openProfile();
    backend->overrideRoute("PUT", "/api/v1/users/me", devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}}));
    find<AppInput>("profile-display-name")->setText(QStringLiteral("Dee Mo"));
    tap(find("profile-save"));
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->saving(); }));
    EXPECT_EQ(noteTexts(), QStringList{"Error saving profile: Failed to update user"});
    EXPECT_TRUE(went.isEmpty());
    EXPECT_EQ(auth().state().user->displayName, "Demo User");
}

TEST_F(AccountPagesTest, ProfileRailOnlyBelow768)
{
    signIn();
    EXPECT_TRUE(openProfile(767)->railShown());
    delete page;
    EXPECT_FALSE(openProfile(768)->railShown());
}

TEST_F(AccountPagesTest, ProfileLogoutAsksAndSurvivesFailingStops)
{
    signIn();
    openProfile();
    tap(find("profile-logout"));
    answer(QStringLiteral("confirmCancel"));
    EXPECT_TRUE(auth().state().user.has_value());
    EXPECT_TRUE(stopped.isEmpty());

    tap(find("profile-logout"));
    answer(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(test::pumpUntil([this] { return !went.isEmpty(); }));
    EXPECT_EQ(went, QStringList{"/auth"});
    EXPECT_EQ(stopped, (QStringList{"queue", "ringtone", "banners"}));
    EXPECT_FALSE(auth().state().user.has_value());
    EXPECT_TRUE(notes.isEmpty());
}

// The window's settings page is built over the session: once the session ends the page goes,
// and the sign-in screen must come all the same.
TEST_F(AccountPagesTest, LogoutReachesSignInWhenThePageGoesWithTheSession)
{
    signIn();
    QPointer<DangerZoneSection> section(openDangerZone());
    QObject::connect(&auth(), &StateNotifierBase::changed, &window.window, [this, section] {
        if (section && !auth().state().user)
            delete section.data();
    });
    tap(find("danger-zone-logout"));
    answer(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(test::pumpUntil([this] { return !went.isEmpty(); }));
    EXPECT_TRUE(section.isNull());
    EXPECT_EQ(went, QStringList{"/auth"});
    EXPECT_FALSE(auth().state().user.has_value());
    EXPECT_TRUE(notes.isEmpty());
}

} // namespace
} // namespace tolvik
