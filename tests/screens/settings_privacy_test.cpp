#include "providers/preferences/prefs_scripted_service.h"
#include "providers/preferences/prefs_unhooked_store.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "screens/settings/privacy_section.h"
#include "providers/preferences/data_sharing_notifier.h"
#include "services/preferences/data_sharing_service.h"
#include "core/features/synced_preference_keys.h"
#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/control_test_support.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

// Answers the summary from a script instead of the backend.
class ScriptedDataSharing final : public DataSharingService
{
public:
    using DataSharingService::DataSharingService;
    std::optional<DataSharingSummary> reply;
    int fetches = 0;
    QCoro::Task<DataSharingSummary> fetch() override
    {
        ++fetches;
        const std::optional<DataSharingSummary> answer = reply;
        if (!answer)
            throw std::runtime_error("offline");
        co_return *answer;
    }
};

class PrivacySectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
        sharing = std::make_unique<ScriptedDataSharing>(prefs.get());
        store = test::unhookedSyncedPreferences(service, *prefs);
        service.answer = [this](test::ScriptedPreferencesService::Call& call) { service.accept(call); };
        store->load(QStringLiteral("u1"));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    std::unique_ptr<PrivacySection> makeSection()
    {
        PrivacySection::Options options;
        options.sharing = dataSharingSummariesOver(*sharing);
        options.showNote = [this](const QString& text) { notes.append(text); };
        auto section = std::make_unique<PrivacySection>(*store, std::move(options));
        section->resize(700, 900);
        section->show();
        return section;
    }

    QString counterValue(PrivacySection& section, const char* key)
    {
        auto* value = section.findChild<SettingsText*>(QString::fromLatin1(key) + QStringLiteral("-value"));
        return value && value->isVisibleTo(&section) ? value->text() : QString();
    }

    test::ThemeGuard theme;
    test::FakeClock clock;
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ScriptedDataSharing> sharing;
    test::ScriptedPreferencesService service;
    std::unique_ptr<SyncedPreferencesNotifier> store;
    QStringList notes;
};

TEST_F(PrivacySectionTest, CounterShowsGroupedCountAndFollowsTheSwitch)
{
    sharing->reply = DataSharingSummary{true, std::nullopt, 12345};
    auto section = makeSection();
    EXPECT_EQ(counterValue(*section, "privacy-counted-today"), QStringLiteral("12,345"));
    EXPECT_EQ(section->findChild<QWidget*>(QStringLiteral("privacy-sharing-since")), nullptr)
        << "no start time, no \"Sharing since\"";

    // Turning sharing off hides the counter and tells the store and the user.
    QTest::mouseClick(section->analyticsRow(), Qt::LeftButton);
    EXPECT_FALSE(store->read(analyticsSharePreference()));
    EXPECT_EQ(store->state().values.value("analytics.share", true), false);
    EXPECT_FALSE(section->findChild<QWidget*>(QStringLiteral("privacy-sharing-counter"))->isVisibleTo(section.get()));
    EXPECT_EQ(notes, QStringList{QStringLiteral("Analytics sharing disabled")});

    // Turning it on shows "Sharing since" today at once, before the backend is asked again.
    const int fetchesBefore = sharing->fetches;
    QTest::mouseClick(section->analyticsRow(), Qt::LeftButton);
    EXPECT_EQ(sharing->fetches, fetchesBefore);
    EXPECT_EQ(counterValue(*section, "privacy-sharing-since"), QStringLiteral("May 1, 2024"));
    EXPECT_EQ(counterValue(*section, "privacy-counted-today"), QStringLiteral("12,345"));
    EXPECT_EQ(notes.last(), QStringLiteral("Analytics sharing enabled"));
    EXPECT_EQ(sharing->readCache(QStringLiteral("u1"))->sharingSince, clock.now());

    clock.advanceMs(600);
    ASSERT_EQ(service.patches().size(), 1u);
    EXPECT_EQ(service.patches()[0]->changes, (Json{{"analytics.share", true}}));
}

TEST_F(PrivacySectionTest, WithoutSummaryTheSwitchStillWorks)
{
    sharing->reply.reset();
    auto section = makeSection();
    EXPECT_FALSE(section->findChild<QWidget*>(QStringLiteral("privacy-sharing-counter"))->isVisibleTo(section.get()));
    EXPECT_TRUE(section->analyticsRow()->value()) << "default on";
    QTest::mouseClick(section->analyticsRow(), Qt::LeftButton);
    EXPECT_FALSE(section->analyticsRow()->value());
    EXPECT_NE(section->findChild<QWidget*>(QStringLiteral("privacy-blocked-placeholder")), nullptr);
}

TEST_F(PrivacySectionTest, QuietRefreshReplacesTheCacheAndAFailureKeepsIt)
{
    sharing->writeCache(QStringLiteral("u1"), DataSharingSummary{true, std::nullopt, 7});
    sharing->reply = DataSharingSummary{true, std::nullopt, 9};
    const DataSharingSummaries summaries = dataSharingSummariesOver(*sharing);
    const auto early = summaries(QStringLiteral("u1"));
    EXPECT_EQ(early->state()->countedToday, 9) << "the scripted fetch answers at once";
    sharing->reply.reset();
    const auto offline = summaries(QStringLiteral("u1"));
    EXPECT_EQ(offline->state()->countedToday, 9) << "a failed refresh keeps the cache";
    const auto signedOut = summaries(std::nullopt);
    EXPECT_FALSE(signedOut->state());
}

TEST_F(PrivacySectionTest, RefusedBusySharingShowsANoteUntilWrittenAgain)
{
    sharing->reply = DataSharingSummary{false, std::nullopt, 0};
    auto section = makeSection();
    auto* note = section->findChild<QWidget*>(QStringLiteral("privacy-busy-refused"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(section.get()));

    service.answer = [](test::ScriptedPreferencesService::Call& call) {
        test::ScriptedPreferencesService::failWithStatus(call, 403);
    };
    QTest::mouseClick(section->busyRow(), Qt::LeftButton);
    EXPECT_FALSE(section->busyRow()->value());
    clock.advanceMs(600);
    EXPECT_TRUE(note->isVisibleTo(section.get()));
    EXPECT_FALSE(section->busyRow()->value()) << "the switch keeps the local value";

    QTest::mouseClick(section->busyRow(), Qt::LeftButton);
    EXPECT_FALSE(note->isVisibleTo(section.get()));
}

TEST_F(PrivacySectionTest, ARefusedAnalyticsWriteShowsNoNote)
{
    sharing->reply = DataSharingSummary{true, std::nullopt, 0};
    auto section = makeSection();
    service.answer = [](test::ScriptedPreferencesService::Call& call) {
        test::ScriptedPreferencesService::failWithStatus(call, 403);
    };
    QTest::mouseClick(section->analyticsRow(), Qt::LeftButton);
    clock.advanceMs(600);
    EXPECT_TRUE(store->isRefused(QStringLiteral("analytics.share")));
    EXPECT_FALSE(section->findChild<QWidget*>(QStringLiteral("privacy-busy-refused"))->isVisibleTo(section.get()));
    EXPECT_FALSE(section->analyticsRow()->value());
}

} // namespace
} // namespace tolvik
