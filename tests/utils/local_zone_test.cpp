#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScopeGuard>
#include <QTimeZone>

#include <ctime>

namespace tolvik {
namespace {

void localZoneTestSetTz(const QByteArray& zone)
{
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

// The system zone is read once, kept while nothing tells of a change, and read
// again when the application hears of a new locale or is told to; a pinned zone wins.
TEST(LocalZoneTest, TheSystemZoneIsKeptUntilTheApplicationHearsOfAChange)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    const QByteArray saved = qgetenv("TZ");
    const auto restore = qScopeGuard([saved] {
        localZoneTestSetTz(saved);
        refreshLocalTimeZone();
    });
    localZoneTestSetTz("Asia/Kolkata");
    refreshLocalTimeZone();
    ASSERT_EQ(localTimeZone().id(), QByteArray("Asia/Kolkata"));

    // The zone file changes under a running app: the kept zone stays until told.
    localZoneTestSetTz("America/New_York");
    EXPECT_EQ(localTimeZone().id(), QByteArray("Asia/Kolkata"));
    refreshLocalTimeZone();
    EXPECT_EQ(localTimeZone().id(), QByteArray("America/New_York"));

    localZoneTestSetTz("Europe/Oslo");
    EXPECT_EQ(localTimeZone().id(), QByteArray("America/New_York"));
    QEvent locale(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &locale);
    EXPECT_EQ(localTimeZone().id(), QByteArray("Europe/Oslo"));

    // A pinned zone is what every reading gets, and unpinning asks the system again.
    setLocalTimeZoneForTesting(QTimeZone("America/Santiago"));
    EXPECT_EQ(localTimeZone().id(), QByteArray("America/Santiago"));
    localZoneTestSetTz("Asia/Tokyo");
    setLocalTimeZoneForTesting(QTimeZone());
    EXPECT_EQ(localTimeZone().id(), QByteArray("Asia/Tokyo"));
}

} // namespace
} // namespace tolvik
