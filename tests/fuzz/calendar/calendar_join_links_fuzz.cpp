// Join links and sync answers as the backend may send them: a meeting's outside link and code, and
// the answer of a sync of events into tasks. Reading never throws; a join link is either an http(s)
// address with a host or "/meet/" and one path segment that cannot climb; counts are never negative.
#include "support/fuzz_support.h"

#include "core/links/desktop_links.h"
#include "models/calendar/calendar_sync_result.h"
#include "models/calendar/calendar_upcoming_rules.h"
#include "utils/json/json.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const tolvik::Json answer = tolvik::Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    const tolvik::CalendarSyncResult result = tolvik::CalendarSyncResult::fromJson(answer);
    if (result.tasksCreated < 0 || result.eventsSkipped < 0)
        tolvik::fuzz::fail("sync counts are never negative", QString::fromUtf8(bytes));

    // The bytes split in two: the outside link, then the code.
    const qsizetype cut = bytes.indexOf('\n');
    tolvik::CalendarMeetingItem meeting;
    meeting.id = QStringLiteral("m");
    meeting.externalLink = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    meeting.meetingCode = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    for (const tolvik::CalendarMeetingStatus status :
         {tolvik::CalendarMeetingStatus::scheduled, tolvik::CalendarMeetingStatus::completed}) {
        meeting.status = status;
        const std::optional<QString> link = tolvik::meetingJoinLink(meeting);
        if (!link)
            continue;
        if (tolvik::isOutsideJoinLink(*link)) {
            if (!tolvik::isHttpAddress(QUrl(*link, QUrl::StrictMode)))
                tolvik::fuzz::fail("an outside join link is an http(s) address", *link);
            continue;
        }
        if (status != tolvik::CalendarMeetingStatus::scheduled)
            tolvik::fuzz::fail("only an open meeting joins by its code", *link);
        const QString segment = link->mid(6);
        if (!link->startsWith(QLatin1String("/meet/")) || segment.isEmpty() || segment.contains(QLatin1Char('/'))
            || segment == QLatin1String(".") || segment == QLatin1String(".."))
            tolvik::fuzz::fail("a code joins as one segment under /meet", *link);
    }
    return 0;
}
