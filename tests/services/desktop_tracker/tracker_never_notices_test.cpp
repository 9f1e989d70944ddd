#include "services/desktop_tracker/tracker_never_notices.h"
#include "services/desktop_tracker/tracker_store_files.h"

#include "models/common/record_json.h"
#include "services/notifications/tracker_never_notice.h"
#include "utils/files/atomic_file.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Days are local: the tests run in a zone far from UTC, so a UTC day would differ.
class TrackerNeverNoticesTest : public ::testing::Test
{
protected:
    TrackerNeverNoticesTest() { setLocalTimeZoneForTesting(QTimeZone("Pacific/Auckland")); }
    ~TrackerNeverNoticesTest() override { setLocalTimeZoneForTesting(QTimeZone()); }

    static Instant localAt(const char* local)
    {
        QDateTime time = QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate);
        time.setTimeZone(QTimeZone("Pacific/Auckland"));
        return *instantFromDateTime(time);
    }
};

TEST_F(TrackerNeverNoticesTest, OneClaimPerKeyPerLocalDay)
{
    TrackerNeverNotices notices;
    const QString game = QStringLiteral("app:macos|com.example.game");
    EXPECT_TRUE(notices.claim(game, localAt("2026-01-05T08:00:00")));
    EXPECT_TRUE(notices.changed());
    EXPECT_EQ(notices.day(), QStringLiteral("2026-1-5"));
    (void)notices.encode();
    EXPECT_FALSE(notices.changed());
    EXPECT_FALSE(notices.claim(game, localAt("2026-01-05T23:59:59")));
    EXPECT_FALSE(notices.changed()) << "a refused claim changes nothing";
    EXPECT_TRUE(notices.claim(QStringLiteral("site:news.example"), localAt("2026-01-05T23:59:59")));
    EXPECT_EQ(notices.encode(), QByteArray(R"({"day":"2026-1-5","keys":["app:macos|com.example.game","site:news.example"]})"));

    EXPECT_TRUE(notices.claim(game, localAt("2026-01-06T00:00:00"))) << "after local midnight";
    EXPECT_EQ(notices.keys(), QStringList{game}) << "the day before is forgotten";
    EXPECT_EQ(TrackerNeverNotices::dayOf(localAt("2026-12-31T12:00:00")), QStringLiteral("2026-12-31"));
}

TEST_F(TrackerNeverNoticesTest, LoadingIgnoresAFileItCannotTrustAndThrowsOnMistypedKeys)
{
    struct Case
    {
        const char* what;
        const char* text;
        std::optional<const char*> day;
        QStringList keys;
    };
    const std::vector<Case> cases = {
        {"a whole file", R"({"day":"2026-1-4","keys":["a","b",3,"a"]})", "2026-1-4", {"a", "b"}},
        {"no keys", R"({"day":"2026-1-4"})", "2026-1-4", {}},
        {"a day that is a number", R"({"day":20260104,"keys":["a"]})", std::nullopt, {}},
        {"a null day", R"({"day":null,"keys":["a"]})", std::nullopt, {}},
        {"not an object", R"(["a"])", std::nullopt, {}},
        {"not JSON", "{\"day\":", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        TrackerNeverNotices notices;
        notices.load(QByteArrayView(c.text, qsizetype(qstrlen(c.text))));
        EXPECT_EQ(notices.day(), c.day ? std::optional<QString>(QString::fromLatin1(*c.day)) : std::nullopt) << c.what;
        EXPECT_EQ(notices.keys(), c.keys) << c.what;
        EXPECT_FALSE(notices.changed()) << c.what;
    }
    TrackerNeverNotices mistyped;
    EXPECT_THROW(mistyped.load(QByteArrayView(R"({"day":"2026-1-4","keys":"a"})")), RecordFormatError);

    TrackerNeverNotices earlier;
    earlier.load(QByteArrayView(R"({"day":"2026-1-4","keys":["a"]})"));
    EXPECT_TRUE(earlier.claim(QStringLiteral("a"), localAt("2026-01-05T09:00:00"))) << "an earlier day's keys go at the first claim";
}

TEST_F(TrackerNeverNoticesTest, AnUnreadableFileGoesAsideAndTheStoreStartsEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(TrackerNeverNotices::kFileName));

    ASSERT_TRUE(AtomicFile::write(path, QByteArray(R"({"day":"2026-1-5","keys":["a"]})")));
    TrackerNeverNotices kept;
    openTrackerNeverNotices(dir.path(), kept);
    EXPECT_EQ(kept.keys(), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(QFile::exists(path));

    for (const QByteArray& bad : {QByteArray("\xff{ not json"), QByteArray(R"({"day":"2026-1-5","keys":{"a":1}})")}) {
        ASSERT_TRUE(AtomicFile::write(path, bad));
        TrackerNeverNotices fresh;
        EXPECT_NO_THROW(openTrackerNeverNotices(dir.path(), fresh));
        EXPECT_TRUE(fresh.keys().isEmpty());
        EXPECT_FALSE(fresh.day());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(QFile::exists(AtomicFile::corruptPath(path)));
    }
    TrackerNeverNotices missing;
    openTrackerNeverNotices(dir.path(), missing);
    EXPECT_FALSE(missing.day());
}

TEST(TrackerNeverNoticeAnswers, OnlyTheLastAnswerBeforeTheListenerReachesIt)
{
    TrackerNeverNotice::resetForTesting();
    TrackerNeverNotice::answered(QStringLiteral("tracker_never:app:macos|a"), QStringLiteral("tracker_never_confirm"));
    TrackerNeverNotice::answered(QStringLiteral("tracker_never:site:news.example"), QStringLiteral("tracker_never_change"));
    TrackerNeverNotice::answered(QStringLiteral("chat:r1:m1::me"), QStringLiteral("tracker_never_confirm"));
    QList<std::pair<QString, TrackerNeverAnswer>> answers;
    TrackerNeverNotice::setOnAnswer([&](const QString& key, TrackerNeverAnswer answer) { answers.append({key, answer}); });
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], std::make_pair(QStringLiteral("site:news.example"), TrackerNeverAnswer::change));
    TrackerNeverNotice::answered(QStringLiteral("tracker_never:private"), std::nullopt);
    EXPECT_EQ(answers.last(), std::make_pair(QStringLiteral("private"), TrackerNeverAnswer::open));
    TrackerNeverNotice::setOnAnswer({});
    TrackerNeverNotice::answered(QStringLiteral("tracker_never:x"), QStringLiteral("other"));
    EXPECT_EQ(answers.size(), 2) << "no listener: held, not delivered";
    TrackerNeverNotice::resetForTesting();
}

} // namespace
} // namespace tolvik
