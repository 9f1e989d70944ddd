#pragma once

#include "utils/time/instant.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tolvik::test {

// Calendar tests read wall times in Berlin and write dates in en_US, whatever the machine's.
class CalendarLocalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override
    {
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::c());
    }

    // A local wall time, "2026-03-02T09:30:00".
    static Instant at(const char* localText)
    {
        return parseIsoStrict(QString::fromLatin1(localText), ZonelessAs::Local).value();
    }
};

} // namespace tolvik::test
