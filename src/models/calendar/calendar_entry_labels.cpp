#include "models/calendar/calendar_entry_labels.h"

#include "core/calendar/calendar_duration.h"
#include "models/calendar/calendar_entry_rules.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <array>

namespace tolvik {
namespace {

constexpr std::array<const char*, 9> kEntryLabelAppLabels{
    "Tolvik meeting", "Google Meet", "Zoom", "Microsoft Teams", "Webex", "Slack", "WhatsApp", "In person", "Uploaded"};
constexpr std::array<const char*, 9> kEntryLabelAppNames{"Tolvik", "Meet",     "Zoom",      "Teams", "Webex",
                                                         "Slack",  "WhatsApp", "In person", "Upload"};

QString entryLabelDay(Instant at)
{
    return formatDate(at, QStringLiteral("EEE d MMM"));
}

// The date a due text names, as written (no zone conversion).
std::optional<QDate> entryLabelDueDate(const QString& text)
{
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    if (text.size() > 10 && !parseIsoLenient(text))
        return std::nullopt;
    return date;
}

QString entryLabelTrackedSource(TrackedSource source)
{
    switch (source) {
    case TrackedSource::timer: return QStringLiteral("timer");
    case TrackedSource::manual: return QStringLiteral("manual");
    case TrackedSource::session: return QStringLiteral("session");
    }
    return {};
}

} // namespace

QString calendarClockText(Instant at)
{
    return formatDate(at, QStringLiteral("hm")).replace(QChar(0x202F), QLatin1Char(' '));
}

QString calendarAppLabel(CalendarApp app)
{
    return QString::fromUtf8(kEntryLabelAppLabels[std::size_t(app)]);
}

QString calendarAppName(CalendarApp app)
{
    return QString::fromUtf8(kEntryLabelAppNames[std::size_t(app)]);
}

QString entrySubtitle(const CalendarItem& item)
{
    if (const auto* tracked = std::get_if<CalendarTrackedItem>(&item)) {
        if (!tracked->endAt)
            return QStringLiteral("Tracked \u00b7 running");
        return QStringLiteral("Tracked \u00b7 ") + entryLabelTrackedSource(tracked->source);
    }
    if (std::holds_alternative<CalendarDueItem>(item))
        return QStringLiteral("Due");
    if (const auto* call = std::get_if<CalendarCallItem>(&item)) {
        if (call->status == CalendarCallStatus::live)
            return QStringLiteral("Live now");
        if (call->status == CalendarCallStatus::missed || call->status == CalendarCallStatus::declined)
            return call->outgoing ? QStringLiteral("No answer") : QStringLiteral("Rang you");
        if (!call->app || *call->app == CalendarApp::tolvik)
            return QStringLiteral("Not scheduled");
        return calendarAppLabel(*call->app) + QStringLiteral(" \u00b7 recorded on ")
            + QString::fromUtf8(kCalendarThisMachine);
    }
    const auto& meeting = std::get<CalendarMeetingItem>(item);
    if (meeting.source == CalendarSource::device)
        return meeting.app ? calendarAppLabel(*meeting.app) : QStringLiteral("Recording");
    if (meeting.peopleCount > 1) {
        QString prefix;
        if (meeting.app)
            prefix = calendarAppLabel(*meeting.app) + QStringLiteral(" \u00b7 ");
        else if (meeting.source == CalendarSource::email)
            prefix = QStringLiteral("Invite by email \u00b7 ");
        else if (meeting.source == CalendarSource::google)
            prefix = QStringLiteral("From Google \u00b7 ");
        else
            prefix = calendarAppLabel(CalendarApp::tolvik) + QStringLiteral(" \u00b7 ");
        return prefix + QString::number(meeting.peopleCount) + QStringLiteral(" people");
    }
    return meeting.task ? QStringLiteral("Time for ") + meeting.task->title : QStringLiteral("Just you");
}

QString entryWhen(const CalendarItem& item, Instant now)
{
    if (const std::optional<CalendarSpan> span = entrySpan(item, now)) {
        const QString from = entryLabelDay(span->start) + QStringLiteral(" \u00b7 ") + shortTime(span->start);
        // The clock has no AM/PM mark: an end on a later day names that day, else 11:51 - 12:08
        // reads as a quarter hour at noon.
        if (toLocalDateTime(span->end).date() != toLocalDateTime(span->start).date())
            return from + QStringLiteral(" \u2013 ") + entryLabelDay(span->end) + QStringLiteral(" \u00b7 ")
                + shortTime(span->end);
        return from + QStringLiteral(" \u2013 ") + shortTime(span->end);
    }
    if (const auto* due = std::get_if<CalendarDueItem>(&item)) {
        const std::optional<QDate> date = entryLabelDueDate(due->dueDate);
        if (!date)
            return QStringLiteral("Due");
        const Instant noon = instantFromDateTime(QDateTime(*date, QTime(12, 0), QTimeZone::utc())).value_or(Instant());
        return QStringLiteral("Due ") + formatDate(noon, QStringLiteral("EEE d MMM"), {}, QStringLiteral("UTC"));
    }
    return {};
}

QString entryLabel(const CalendarItem& item)
{
    QString label = entryTitle(item) + QStringLiteral(", ") + entrySubtitle(item) + QStringLiteral(", ");
    if (const auto* due = std::get_if<CalendarDueItem>(&item))
        return label + QStringLiteral("due ") + due->dueDate;
    Instant start;
    if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item))
        start = meeting->startAt;
    else if (const auto* call = std::get_if<CalendarCallItem>(&item))
        start = call->startAt;
    else
        start = std::get<CalendarTrackedItem>(item).startAt;
    return label + formatDate(start, QStringLiteral("EEE")) + QLatin1Char(' ') + calendarClockText(start);
}

QString gridTitle(const CalendarItem& item, const std::optional<QString>& viewerId)
{
    const QString title = entryTitle(item);
    const auto* meeting = std::get_if<CalendarMeetingItem>(&item);
    if (!meeting)
        return title;
    const EntryGlyph glyph = glyphOf(item);
    if (glyph.kind != EntryGlyphKind::app || !glyph.app)
        return title;
    const QString prefix = calendarAppLabel(*glyph.app) + QStringLiteral(" \u00b7 ");
    if (!title.startsWith(prefix))
        return title;
    QStringList names;
    for (const CalendarPerson& person : meeting->people) {
        const bool self = viewerId ? person.userId == *viewerId : person.organizer;
        if (self)
            continue;
        const QString name = person.name.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    if (!names.isEmpty()) {
        QString out = names.mid(0, 2).join(QStringLiteral(", "));
        if (names.size() > 2)
            out += QStringLiteral(" +") + QString::number(names.size() - 2);
        return out;
    }
    if (meeting->peopleCount > 1)
        return QString::number(meeting->peopleCount) + QStringLiteral(" people");
    const QString rest = title.mid(prefix.size()).trimmed();
    return rest.isEmpty() ? title : rest;
}

std::optional<QString> trackedLabel(const CalendarItem& item)
{
    int seconds = 0;
    if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item))
        seconds = meeting->trackedSeconds;
    else if (const auto* call = std::get_if<CalendarCallItem>(&item))
        seconds = call->trackedSeconds;
    if (seconds < 1)
        return std::nullopt;
    return QStringLiteral("tracked ") + formatDuration(std::chrono::seconds(seconds));
}

StatusHue calendarLayerStatusHue(CalendarLayer layer)
{
    switch (layer) {
    case CalendarLayer::meetings: return StatusHue::blue;
    case CalendarLayer::justYou: return StatusHue::gray;
    case CalendarLayer::sentToYou: return StatusHue::purple;
    case CalendarLayer::calls: return StatusHue::teal;
    case CalendarLayer::recordings: return StatusHue::amber;
    case CalendarLayer::due: return StatusHue::grayStrong;
    case CalendarLayer::tracked: return StatusHue::green;
    }
    return StatusHue::gray;
}

QColor layerHue(Brightness brightness, CalendarLayer layer)
{
    return statusHueColor(calendarLayerStatusHue(layer), brightness);
}

QColor entryHue(Brightness brightness, const CalendarItem& item)
{
    return layerHue(brightness, layerOf(item));
}

QString calendarLayerLabel(CalendarLayer layer)
{
    switch (layer) {
    case CalendarLayer::meetings: return QStringLiteral("Meetings");
    case CalendarLayer::justYou: return QStringLiteral("Just you");
    case CalendarLayer::sentToYou: return QStringLiteral("Sent to you");
    case CalendarLayer::calls: return QStringLiteral("Calls");
    case CalendarLayer::recordings: return QStringLiteral("Recordings");
    case CalendarLayer::due: return QStringLiteral("Due tasks");
    case CalendarLayer::tracked: return QStringLiteral("Tracked time");
    }
    return {};
}

char32_t calendarLayerIcon(CalendarLayer layer)
{
    switch (layer) {
    case CalendarLayer::meetings: return 0;
    case CalendarLayer::justYou: return 57611;
    case CalendarLayer::sentToYou: return 57615;
    case CalendarLayer::calls: return 57651;
    case CalendarLayer::recordings: return 57764;
    case CalendarLayer::due: return 57468;
    case CalendarLayer::tracked: return 57824;
    }
    return 0;
}

char32_t entryGlyphCodePoint(EntryGlyphKind kind)
{
    switch (kind) {
    case EntryGlyphKind::phone: return 57651;
    case EntryGlyphKind::missed: return 57655;
    case EntryGlyphKind::people: return 57764;
    case EntryGlyphKind::upload: return 57758;
    case EntryGlyphKind::task: return 57468;
    case EntryGlyphKind::lock: return 57611;
    case EntryGlyphKind::stopwatch: return 57824;
    case EntryGlyphKind::invite: return 57615;
    case EntryGlyphKind::app: return 0;
    }
    return 0;
}

bool isLiveEntry(const CalendarItem& item)
{
    if (const auto* call = std::get_if<CalendarCallItem>(&item))
        return call->status == CalendarCallStatus::live;
    if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item))
        return meeting->live.has_value() || (meeting->capture && meeting->capture->recording);
    return false;
}

bool recordsOnTheMac(const CalendarMeetingItem& meeting)
{
    if (meeting.source == CalendarSource::device)
        return false;
    if (meeting.externalLink && !meeting.externalLink->trimmed().isEmpty())
        return true;
    if (!meeting.app)
        return false;
    switch (*meeting.app) {
    case CalendarApp::meet:
    case CalendarApp::zoom:
    case CalendarApp::teams:
    case CalendarApp::webex:
    case CalendarApp::slack:
    case CalendarApp::whatsapp: return true;
    default: return false;
    }
}

bool mayChangeRecording(const CalendarMeetingItem& meeting, const std::optional<QString>& userId)
{
    return userId && meeting.organizerId == *userId;
}

QList<CalendarLiveRow> liveStripRows(const QList<CalendarItem>& items, const std::optional<QString>& captureTitle)
{
    QList<CalendarLiveRow> rows;
    for (const CalendarItem& item : items) {
        if (!isLiveEntry(item))
            continue;
        const auto* meeting = std::get_if<CalendarMeetingItem>(&item);
        const bool recording = meeting && meeting->capture && meeting->capture->recording;
        const Instant start = meeting ? meeting->startAt
                              : std::holds_alternative<CalendarCallItem>(item)
                                  ? std::get<CalendarCallItem>(item).startAt
                                  : Instant();
        rows.append({recording,
                     recording ? QStringLiteral("Recording on ") + QString::fromUtf8(kCalendarThisMachine)
                               : QStringLiteral("Live now"),
                     item, entryTitle(item) + QStringLiteral(" \u00b7 since ") + shortTime(start)});
    }
    if (captureTitle)
        rows.append({true, QStringLiteral("Recording on this device"), std::nullopt, *captureTitle});
    return rows;
}

} // namespace tolvik
