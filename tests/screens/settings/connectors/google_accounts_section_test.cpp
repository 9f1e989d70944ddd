#include "screens/settings/connectors/google_accounts_section.h"

#include "dev_backend.h"
#include "services/auth/process_sign_in.h"
#include "services/documents/library_imports_service.h"
#include "utils/json/json.h"
#include "utils/async/spawn.h"
#include "screens/settings/connectors/connected_elsewhere.h"
#include "widgets/menus/split_button.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_switch.h"

#include "support/fixtures/contacts_backend_fixture.h"
#include "support/ui/connectors_screen_fixture.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

GoogleConnectionItem sectionAccount(const char* email, std::optional<QString> teamId, bool gmail = true,
                                    bool calendar = true, bool drive = false)
{
    GoogleConnectionItem item;
    item.googleEmail = QString::fromLatin1(email);
    item.teamId = std::move(teamId);
    item.gmailEnabled = gmail;
    item.calendarEnabled = calendar;
    item.driveEnabled = drive;
    return item;
}

GoogleAppsChange sectionChange(bool gmail, bool calendar, bool drive, QStringList needsConsent = {})
{
    GoogleAppsChange change;
    change.gmailEnabled = gmail;
    change.calendarEnabled = calendar;
    change.driveEnabled = drive;
    change.teamId = QStringLiteral("t1");
    change.needsConsent = std::move(needsConsent);
    return change;
}

struct GoogleAccountsSectionBase : test::ConnectorsScreenFixture
{
    explicit GoogleAccountsSectionBase(QStringList apps) : test::ConnectorsScreenFixture(std::move(apps)) {}
    ~GoogleAccountsSectionBase() { delete section; }

    GoogleAccountsSection& open(bool load = true)
    {
        if (load)
            loadConnectors();
        GoogleAccountsSection::Options options;
        options.imports = LibraryImportCalls::over(*importsService);
        options.importsOptions.onConnect = [](std::function<void()>) { return std::function<void()>(); };
        options.importsOptions.tokens = importTokens;
        section = new GoogleAccountsSection(*state, options, &window.window);
        section->resize(700, 600);
        section->show();
        test::drainEvents();
        return *section;
    }
    GoogleSourceRow* row(const char* email, const char* app)
    {
        GoogleAccountCard* card = section->card(QString::fromLatin1(email));
        return card ? card->row(QString::fromLatin1(app)) : nullptr;
    }
    PanelRoute* question() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        return routes.isEmpty() ? nullptr : routes.last();
    }
    void answerQuestion()
    {
        ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
        auto* accept = question()->findChild<AppButton*>(QStringLiteral("confirmAccept"));
        ASSERT_NE(accept, nullptr);
        Q_EMIT accept->tapped();
    }

    LibraryImportsService imports{BackendJsonClient(process_sign_in::tokenSource(), QStringLiteral("/nowhere"))};
    LibraryImportsService* importsService = &imports;
    // The account's token the section's own list speaks with; empty: nobody's.
    std::function<std::optional<QString>()> importTokens;
    GoogleAccountsSection* section = nullptr;
};

class GoogleAccountsSectionTest : public ::testing::Test, protected GoogleAccountsSectionBase
{
protected:
    GoogleAccountsSectionTest() : GoogleAccountsSectionBase({QStringLiteral("gmail"), QStringLiteral("calendar")}) {}
};

class GoogleAccountsSectionDriveTest : public ::testing::Test, protected GoogleAccountsSectionBase
{
protected:
    GoogleAccountsSectionDriveTest()
        : GoogleAccountsSectionBase({QStringLiteral("gmail"), QStringLiteral("calendar"), QStringLiteral("drive")})
    {
    }
};

// Drive imports listed by the in-process stand-in.
class GoogleDriveImportsTest : public ::testing::Test, protected test::ContactsBackendSession, protected GoogleAccountsSectionBase
{
protected:
    GoogleDriveImportsTest()
        : GoogleAccountsSectionBase({QStringLiteral("gmail"), QStringLiteral("calendar"), QStringLiteral("drive")})
    {
        importsService = &backed;
        importTokens = [this] { return token; };
    }

    void seed(Json row)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, Json{{"imports", Json::array({row})}});
        answer.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/imports/"), answer);
    }
    // Opens the section on one Drive-enabled account and waits for its import.
    GoogleAccountCard* openWithImport()
    {
        google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1"), true, true, true)};
        GoogleAccountsSection& shown = open();
        if (!test::pumpUntil([&] { return shown.imports() && shown.imports()->importFor(QStringLiteral("a@x.com")); }))
            return nullptr;
        test::drainEvents();
        return shown.card(QStringLiteral("a@x.com"));
    }
    QString questionPart(const char* name) const
    {
        auto* label = question()->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    LibraryImportsService backed{BackendJsonClient([this] { return token; })};
};

Json googleDriveRow(const char* status, Json errorMessage = nullptr)
{
    return Json{{"id", "imp-1"},           {"source_type", "gdrive"},         {"source_ref", "A@x.com"},
                {"status", status},        {"import_phase", "files"},         {"files_processed", 12},
                {"file_count", 12},        {"error_message", errorMessage},   {"root_entity_id", nullptr},
                {"last_synced_at", nullptr}, {"created_at", "2026-01-01T00:00:00Z"}};
}

TEST_F(GoogleDriveImportsTest, RemovingTheDriveImportAsksThenDropsIt)
{
    seed(googleDriveRow("completed"));
    GoogleAccountCard* card = openWithImport();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->menuLabels(), (QStringList{QStringLiteral("Remove Drive import"), QStringLiteral("Disconnect")}));
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/imports/imp-1"),
                           devbackend::ScriptedAnswer::json(200, Json{{"effect", "Removed"}}));
    spawn(card->askRemoveDriveImport(), "test");
    ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
    EXPECT_EQ(questionPart("adaptivePanelTitle"), QStringLiteral("Remove Drive import?"));
    EXPECT_EQ(questionPart("adaptivePanelMessage"),
              QStringLiteral("12 copies move to Trash, where you can restore them. Files in Google Drive aren't touched."));
    answerQuestion();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->imports()->importFor(QStringLiteral("a@x.com")); }));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/imports/imp-1")).size(), 1u);
    ASSERT_TRUE(test::pumpUntil([&] {
        GoogleAccountCard* now = section->card(QStringLiteral("a@x.com"));
        return now && now->menuLabels() == QStringList{QStringLiteral("Disconnect")};
    }));
    EXPECT_EQ(section->accountError(QStringLiteral("a@x.com")), std::nullopt);
}

TEST_F(GoogleDriveImportsTest, ARefusedRemovalKeepsTheImportAndSaysSoUnderTheCard)
{
    seed(googleDriveRow("completed"));
    GoogleAccountCard* card = openWithImport();
    ASSERT_NE(card, nullptr);
    // The stand-in holds no such import: it answers 404.
    spawn(card->askRemoveDriveImport(), "test");
    answerQuestion();
    ASSERT_TRUE(test::pumpUntil([&] { return section->accountError(QStringLiteral("a@x.com")).has_value(); }));
    EXPECT_EQ(section->accountError(QStringLiteral("a@x.com")),
              QStringLiteral("Couldn't remove the Drive import. Try again."));
    EXPECT_TRUE(section->imports()->importFor(QStringLiteral("a@x.com")).has_value());
    ASSERT_TRUE(test::pumpUntil([&] {
        GoogleAccountCard* now = section->card(QStringLiteral("a@x.com"));
        return now && now->errorText() == QStringLiteral("Couldn't remove the Drive import. Try again.");
    }));
}

TEST_F(GoogleDriveImportsTest, AFailedImportShowsItsMessageUnderDriveUntilAnAppErrorTakesItsPlace)
{
    seed(googleDriveRow("failed", "Google Drive stopped the export."));
    ASSERT_NE(openWithImport(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return row("a@x.com", "drive") != nullptr; }));
    EXPECT_EQ(row("a@x.com", "drive")->errorText(), QStringLiteral("Google Drive stopped the export."));
    EXPECT_TRUE(row("a@x.com", "gmail")->errorText().isEmpty());

    // A refused switch says its own failure instead.
    google->appsAnswer.reset();
    test::waitForTask(section->toggle(QStringLiteral("a@x.com"), QStringLiteral("drive"), false));
    ASSERT_TRUE(test::pumpUntil([&] {
        return row("a@x.com", "drive") && row("a@x.com", "drive")->errorText() == QStringLiteral("Couldn't turn Drive off. Try again.");
    }));
}

TEST_F(GoogleAccountsSectionTest, NothingLoadedShowsBadgesAndASpinnerThenTheNote)
{
    Completer<void> gate;
    oauth.listGate = gate;
    GoogleAccountsSection& shown = open(false);
    EXPECT_EQ(shown.blockKeys(), QStringList{QStringLiteral("connect")});
    EXPECT_TRUE(shown.showsSpinner());
    EXPECT_EQ(shown.connectNote(), QString());
    EXPECT_EQ(shown.connectBadges(), (QStringList{QStringLiteral("gmail"), QStringLiteral("calendar")}));
    EXPECT_EQ(shown.connectButton()->mainButton()->label(), QStringLiteral("Connect Google"));

    gate.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return shown.connectNote() == QStringLiteral("No account connected here"); }));
    EXPECT_FALSE(shown.showsSpinner());
    // With room to spare the note stays on one line.
    test::drainEvents();
    QLabel* note = nullptr;
    for (QLabel* label : shown.findChildren<QLabel*>(QStringLiteral("google-connect-note")))
        if (label->isVisibleTo(&shown))
            note = label;
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->height(), note->heightForWidth(10000));
    EXPECT_GE(note->width(), note->fontMetrics().horizontalAdvance(note->text()));
}

TEST(GoogleAccountsSectionPlaces, AccountsElsewhereFollowTheConnectRowAndNameTheirWorkspace)
{
    const struct
    {
        std::optional<QString> team;
        QString there;
    } cases[] = {
        {QStringLiteral("p1"), QStringLiteral("Personal")},
        {std::nullopt, QStringLiteral("Personal")},
        {QStringLiteral("t2"), QStringLiteral("Beta")},
        {QStringLiteral("t9"), QStringLiteral("another workspace")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.there.toStdString());
        GoogleAccountsSectionBase ground({QStringLiteral("gmail"), QStringLiteral("calendar")});
        ground.google->state.connections = {sectionAccount("far@x.com", c.team)};
        GoogleAccountsSection& shown = ground.open();
        ASSERT_TRUE(test::pumpUntil([&] { return shown.elsewhere(QStringLiteral("far@x.com")) != nullptr; }));
        EXPECT_EQ(shown.blockKeys(), (QStringList{QStringLiteral("connect"), QStringLiteral("google-elsewhere-far@x.com")}));
        EXPECT_EQ(shown.connectButton()->mainButton()->label(), QStringLiteral("Connect Google"));
        const ConnectedElsewhere::Inputs& in = shown.elsewhere(QStringLiteral("far@x.com"))->inputs();
        EXPECT_EQ(in.there, c.there);
        EXPECT_EQ(in.here, QStringLiteral("Acme"));
        EXPECT_EQ(in.kind, MoveKind::google);
    }
}

TEST_F(GoogleAccountsSectionTest, AMoveHereNeverTakesTheImports)
{
    google->state.connections = {sectionAccount("far@x.com", QStringLiteral("t2"))};
    GoogleAccountsSection& shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return shown.elsewhere(QStringLiteral("far@x.com")) != nullptr; }));
    test::waitForTask(shown.elsewhere(QStringLiteral("far@x.com"))->move(true));
    EXPECT_EQ(oauth.calls.filter(QStringLiteral("move ")), QStringList{QStringLiteral("move far@x.com")});
}

TEST_F(GoogleAccountsSectionTest, TwoAccountsHereOpenTheFirstAndEndWithAddAccount)
{
    google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1")),
                                 sectionAccount("b@x.com", QStringLiteral("t1"), true, false)};
    GoogleAccountsSection& shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return shown.card(QStringLiteral("b@x.com")) != nullptr; }));
    EXPECT_EQ(shown.blockKeys(), (QStringList{QStringLiteral("google-account-a@x.com"),
                                              QStringLiteral("google-account-b@x.com"), QStringLiteral("connect")}));
    EXPECT_TRUE(shown.card(QStringLiteral("a@x.com"))->isOpen());
    EXPECT_FALSE(shown.card(QStringLiteral("b@x.com"))->isOpen());
    EXPECT_EQ(shown.card(QStringLiteral("b@x.com"))->badgesAnnouncement(), QStringLiteral("On: Mail"));
    EXPECT_EQ(shown.connectButton()->mainButton()->label(), QStringLiteral("Add account"));
    EXPECT_EQ(shown.connectNote(), QString());

    // The open state survives the rebuilds that follow.
    shown.card(QStringLiteral("b@x.com"))->toggleOpen();
    ASSERT_TRUE(test::pumpUntil([&] { return shown.card(QStringLiteral("b@x.com"))->isOpen(); }));
    connectors().setOwner(QStringLiteral("u1"), QStringLiteral("t1"));
    loadConnectors();
    test::drainEvents();
    EXPECT_TRUE(shown.card(QStringLiteral("a@x.com"))->isOpen());
    EXPECT_TRUE(shown.card(QStringLiteral("b@x.com"))->isOpen());
}

TEST_F(GoogleAccountsSectionTest, SwitchingOffWhenRefusedComesBackWithItsError)
{
    google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1"))};
    GoogleAccountsSection& shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return row("a@x.com", "gmail") != nullptr; }));
    Completer<void> gate;
    google->appsGate = gate;
    google->appsAnswer.reset();
    Q_EMIT row("a@x.com", "gmail")->appSwitch()->toggled(false);
    ASSERT_TRUE(test::pumpUntil([&] { return row("a@x.com", "gmail") && !row("a@x.com", "gmail")->appSwitch()->value(); }));
    EXPECT_EQ(shown.pending(QStringLiteral("a@x.com"), QStringLiteral("gmail")), std::nullopt);
    gate.complete();
    ASSERT_TRUE(test::pumpUntil([&] {
        return row("a@x.com", "gmail")
               && row("a@x.com", "gmail")->errorText() == QStringLiteral("Couldn't turn Mail off. Try again.");
    }));
    EXPECT_TRUE(row("a@x.com", "gmail")->appSwitch()->value());
}

TEST_F(GoogleAccountsSectionTest, AnAppNeedingNoConsentJustTurnsOn)
{
    google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1"), true, false)};
    GoogleAccountsSection& shown = open();
    google->appsAnswer = sectionChange(true, true, false);
    test::waitForTask(shown.toggle(QStringLiteral("a@x.com"), QStringLiteral("calendar"), true));
    EXPECT_EQ(shown.pending(QStringLiteral("a@x.com"), QStringLiteral("calendar")), std::nullopt);
    EXPECT_EQ(shown.appError(QStringLiteral("a@x.com"), QStringLiteral("calendar")), std::nullopt);
    EXPECT_TRUE(google->calls.filter(QStringLiteral("connect")).isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return row("a@x.com", "calendar") && row("a@x.com", "calendar")->appSwitch()->value(); }));
}

TEST_F(GoogleAccountsSectionDriveTest, DriveNeedingConsentWaitsThenSaysGoogleRefused)
{
    google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1"))};
    GoogleAccountsSection& shown = open();
    ASSERT_NE(shown.imports(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return row("a@x.com", "drive") != nullptr; }));
    Completer<void> apps;
    google->appsGate = apps;
    google->appsAnswer = sectionChange(true, true, false, {QStringLiteral("drive")});
    Completer<void> consent;
    google->connectGate = consent;
    google->connectAnswer = false;

    Q_EMIT row("a@x.com", "drive")->appSwitch()->toggled(true);
    ASSERT_TRUE(test::pumpUntil([&] {
        return shown.pending(QStringLiteral("a@x.com"), QStringLiteral("drive")) == GoogleAppPending::saving
               && row("a@x.com", "drive") && row("a@x.com", "drive")->appSwitch()->value();
    }));
    // Locked: a second tap changes nothing.
    Q_EMIT row("a@x.com", "drive")->appSwitch()->toggled(false);
    test::drainEvents();
    EXPECT_EQ(google->calls.filter(QStringLiteral("apps ")).size(), 1);

    apps.complete();
    ASSERT_TRUE(test::pumpUntil([&] {
        return row("a@x.com", "drive") && row("a@x.com", "drive")->waitingText() == QStringLiteral("Waiting for Google…");
    }));
    EXPECT_NE(row("a@x.com", "drive")->cancelButton(), nullptr);
    EXPECT_TRUE(row("a@x.com", "drive")->appSwitch()->value());
    EXPECT_TRUE(google->calls.contains(QStringLiteral("connect drive t1 a@x.com")));

    consent.complete();
    ASSERT_TRUE(test::pumpUntil([&] {
        return row("a@x.com", "drive")
               && row("a@x.com", "drive")->errorText()
                      == QStringLiteral("Drive wasn\u2019t allowed on Google\u2019s screen. Turn it on to try again.");
    }));
    EXPECT_EQ(shown.pending(QStringLiteral("a@x.com"), QStringLiteral("drive")), std::nullopt);
    EXPECT_FALSE(row("a@x.com", "drive")->appSwitch()->value());
}

TEST_F(GoogleAccountsSectionDriveTest, CancelledOrReplacedConsentAnswersAreDropped)
{
    google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1"))};
    GoogleAccountsSection& shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return row("a@x.com", "drive") != nullptr; }));
    google->appsAnswer = sectionChange(true, true, false, {QStringLiteral("drive")});

    // Cancel, then Google answers: no error, the account's value shows.
    Completer<void> first;
    google->connectGate = first;
    google->connectFailure = std::make_exception_ptr(std::runtime_error("late"));
    spawn(shown.toggle(QStringLiteral("a@x.com"), QStringLiteral("drive"), true), "test");
    ASSERT_TRUE(test::pumpUntil([&] { return row("a@x.com", "drive") && row("a@x.com", "drive")->cancelButton(); }));
    Q_EMIT row("a@x.com", "drive")->cancelButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return row("a@x.com", "drive") && !row("a@x.com", "drive")->cancelButton(); }));
    EXPECT_FALSE(row("a@x.com", "drive")->appSwitch()->value());

    // A newer request for the same key makes the older answer void.
    Completer<void> second;
    google->connectGate = second;
    google->connectFailure = nullptr;
    google->connectAnswer = true;
    spawn(shown.toggle(QStringLiteral("a@x.com"), QStringLiteral("drive"), true), "test");
    ASSERT_TRUE(test::pumpUntil([&] { return google->calls.filter(QStringLiteral("connect")).size() == 2; }));
    first.complete();
    test::drainEvents();
    EXPECT_EQ(shown.appError(QStringLiteral("a@x.com"), QStringLiteral("drive")), std::nullopt);
    EXPECT_EQ(shown.pending(QStringLiteral("a@x.com"), QStringLiteral("drive")), GoogleAppPending::waiting);

    second.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.pending(QStringLiteral("a@x.com"), QStringLiteral("drive")); }));
    EXPECT_EQ(shown.appError(QStringLiteral("a@x.com"), QStringLiteral("drive")), std::nullopt);
}

TEST_F(GoogleAccountsSectionDriveTest, AConsentFailureWithoutABackendMessageSaysGoogleCouldNotOpen)
{
    google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1"))};
    GoogleAccountsSection& shown = open();
    google->appsAnswer = sectionChange(true, true, false, {QStringLiteral("drive")});
    google->connectFailure = std::make_exception_ptr(std::runtime_error("another account was picked"));
    test::waitForTask(shown.toggle(QStringLiteral("a@x.com"), QStringLiteral("drive"), true));
    EXPECT_EQ(shown.appError(QStringLiteral("a@x.com"), QStringLiteral("drive")),
              QStringLiteral("Couldn't open Google. Try again."));
}

TEST_F(GoogleAccountsSectionTest, ARefusedDisconnectKeepsTheAccountAndSaysSo)
{
    google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1"))};
    GoogleAccountsSection& shown = open();
    ASSERT_TRUE(test::pumpUntil([&] { return shown.card(QStringLiteral("a@x.com")) != nullptr; }));
    EXPECT_EQ(shown.card(QStringLiteral("a@x.com"))->menuLabels(), QStringList{QStringLiteral("Disconnect")});
    google->refuseDisconnect = true;
    spawn(shown.card(QStringLiteral("a@x.com"))->askDisconnect(), "test");
    ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
    auto* message = question()->findChild<QLabel*>(QStringLiteral("adaptivePanelMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Mail, Calendar and Drive stop syncing into Acme."));
    answerQuestion();
    ASSERT_TRUE(test::pumpUntil([&] {
        return shown.card(QStringLiteral("a@x.com"))
               && shown.card(QStringLiteral("a@x.com"))->errorText()
                      == QStringLiteral("Couldn't disconnect this account. Try again.");
    }));
    EXPECT_TRUE(google->calls.contains(QStringLiteral("disconnect a@x.com")));
    EXPECT_EQ(connectors().state().google.size(), 1);
}

TEST_F(GoogleAccountsSectionTest, ConnectingFailsUnderTheRowAndOfflineDisablesIt)
{
    GoogleAccountsSection& shown = open();
    google->connectFailure = std::make_exception_ptr(std::runtime_error("boom"));
    test::waitForTask(shown.connectApps({QStringLiteral("gmail")}));
    EXPECT_EQ(shown.sectionError(), QStringLiteral("Couldn't connect Google. Try again."));
    EXPECT_FALSE(shown.isConnecting());
    EXPECT_TRUE(google->calls.contains(QStringLiteral("connect gmail t1 ")));

    // Leaving Google's screen says nothing.
    google->connectFailure = nullptr;
    google->connectAnswer = false;
    test::waitForTask(shown.connectApps({QStringLiteral("gmail"), QStringLiteral("calendar")}));
    EXPECT_EQ(shown.sectionError(), std::nullopt);

    setOnline(false);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.connectButton()->mainButton()->interactionEnabled(); }));
    EXPECT_EQ(shown.connectOptionsHeading(), QStringLiteral("Sync into Acme"));
}

TEST_F(GoogleAccountsSectionTest, OfflineLocksEverythingButCancellingConsent)
{
    google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1"))};
    GoogleAccountsSection& shown = open();
    google->appsAnswer = sectionChange(true, true, false, {QStringLiteral("calendar")});
    Completer<void> consent;
    google->connectGate = consent;
    spawn(shown.toggle(QStringLiteral("a@x.com"), QStringLiteral("gmail"), true), "test");
    google->state.connections = {sectionAccount("a@x.com", QStringLiteral("t1"), true, false)};
    spawn(shown.toggle(QStringLiteral("a@x.com"), QStringLiteral("calendar"), true), "test");
    ASSERT_TRUE(test::pumpUntil([&] { return row("a@x.com", "calendar") && row("a@x.com", "calendar")->cancelButton(); }));
    setOnline(false);
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.connectButton()->mainButton()->interactionEnabled(); }));
    test::drainEvents();
    EXPECT_FALSE(row("a@x.com", "gmail")->appSwitch()->interactionEnabled());
    EXPECT_FALSE(shown.card(QStringLiteral("a@x.com"))->menuButton()->interactionEnabled());
    EXPECT_TRUE(row("a@x.com", "calendar")->cancelButton()->interactionEnabled());
    Q_EMIT row("a@x.com", "calendar")->cancelButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.pending(QStringLiteral("a@x.com"), QStringLiteral("calendar")); }));
    consent.complete();
    test::drainEvents();
    EXPECT_EQ(shown.appError(QStringLiteral("a@x.com"), QStringLiteral("calendar")), std::nullopt);
}

TEST(GoogleSourceRowLayout, WaitingMovesUnderTheRowWhenNarrow)
{
    for (const int width : {320, 479, 480, 700}) {
        SCOPED_TRACE(width);
        GoogleSourceRow::Inputs in;
        in.app = QStringLiteral("drive");
        in.pending = GoogleAppPending::waiting;
        GoogleSourceRow row(std::move(in));
        row.resize(width, 60);
        row.show();
        test::drainEvents();
        EXPECT_EQ(row.waitingText(), QStringLiteral("Waiting for Google…"));
        EXPECT_EQ(row.trailingBelow(), width < 480);
    }
}

TEST(GoogleAppInfo, TextsFollowTheAppItsStateAndTheImport)
{
    const Instant now = Instant::fromSeconds(1'800'000'000);
    ExternalImport done;
    done.status = QStringLiteral("completed");
    done.fileCount = 12;
    done.lastSyncedAt = Instant::fromSeconds(1'800'000'000 - 300);
    ExternalImport running;
    running.status = QStringLiteral("in_progress");
    const QString off = QStringLiteral("\nOff pauses it and keeps what already synced. Turning it on opens Google if it "
                                       "still needs your permission.");
    const QString drive = QStringLiteral("Docs, Sheets, Slides and PDFs are imported as private, read-only copies for "
                                         "search and Wendo. Only you can see them.\nLibrary \u203A By source \u203A "
                                         "Google Drive");
    EXPECT_EQ(googleAppInfo(QStringLiteral("gmail"), QStringLiteral("Acme"), true, std::nullopt, now),
              QStringLiteral("Mail for this account arrives as a chat room in Acme."));
    EXPECT_EQ(googleAppInfo(QStringLiteral("calendar"), QStringLiteral("Acme"), false, std::nullopt, now),
              QStringLiteral("Events from Google Calendar sync into Acme.\nEvents made in Tolvik stay in the space "
                             "they were made in.")
                  + off);
    EXPECT_EQ(googleAppInfo(QStringLiteral("drive"), QStringLiteral("Acme"), true, done, now),
              drive + QStringLiteral("\n12 files · last synced 5m ago."));
    EXPECT_EQ(googleAppInfo(QStringLiteral("drive"), QStringLiteral("Acme"), true, running, now),
              drive + QStringLiteral("\nThe first import runs in the background and can take a while."));
    EXPECT_EQ(googleAppInfo(QStringLiteral("drive"), QStringLiteral("Acme"), false, done, now), drive + off);
    EXPECT_EQ(googleAppLabel(QStringLiteral("tasks")), QStringLiteral("tasks"));
}

} // namespace
} // namespace tolvik
