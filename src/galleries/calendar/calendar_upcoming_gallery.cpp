#include "galleries/calendar/calendar_upcoming_gallery.h"

#include "core/calendar/calendar_days.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/calendar_upcoming_rules.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/state/state_container.h"
#include "screens/calendar/calendar_setup_screen.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/calendar/calendar_event_card.h"
#include "widgets/calendar/calendar_upcoming_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Instant upcomingGalleryAt(int day, int hour, int minute = 0)
{
    return instantFromDateTime(QDateTime(QDate(2026, 3, day), QTime(hour, minute), localTimeZone())).value_or(Instant());
}

CalendarMeetingItem upcomingGalleryMeeting(const char* id, const char* title, Instant start, int minutes)
{
    CalendarMeetingItem meeting;
    meeting.id = QString::fromLatin1(id);
    meeting.title = QString::fromUtf8(title);
    meeting.startAt = start;
    meeting.endAt = start.plusMicros(qint64(minutes) * 60'000'000);
    return meeting;
}

class UpcomingGalleryPage final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground); }
};

// A card like the adaptive panel's dialog, for a still picture of the panel.
class UpcomingGalleryDialog final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(path, currentTokens().colors.modalBackground);
        painter.setPen(QPen(currentTokens().colors.separator, 1));
        painter.drawPath(path);
    }
};

std::unique_ptr<QWidget> upcomingGallerySidebar()
{
    auto page = std::make_unique<UpcomingGalleryPage>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(8, 12, 8, 8);
    auto* list = new CalendarUpcomingList(page.get());
    CalendarMeetingItem standup = upcomingGalleryMeeting("standup", "Team standup", upcomingGalleryAt(3, 14, 0), 30);
    standup.meetingCode = QStringLiteral("team-standup");
    CalendarMeetingItem design = upcomingGalleryMeeting("design", "Design review with the platform group", upcomingGalleryAt(3, 16), 60);
    design.source = CalendarSource::google;
    design.externalLink = QStringLiteral("https://meet.google.com/abc-defg-hij");
    CalendarMeetingItem oneOnOne = upcomingGalleryMeeting("one", "Ana / Bo", upcomingGalleryAt(4, 9, 30), 30);
    CalendarMeetingItem offsite = upcomingGalleryMeeting("offsite", "Offsite", parseIsoStrict(u"2026-03-05T00:00:00Z").value(), 2 * 24 * 60);
    offsite.allDay = true;
    offsite.source = CalendarSource::google;
    CalendarDueItem release;
    release.id = QStringLiteral("release");
    release.title = QStringLiteral("Ship the release");
    release.dueDate = QStringLiteral("2026-03-06T15:00:00Z");
    release.startAt = upcomingGalleryAt(6, 15);
    release.endAt = upcomingGalleryAt(6, 16);
    CalendarUpcomingInputs inputs;
    inputs.groups = groupUpcomingByDay({standup, design, oneOnOne, offsite, release}, startOfDay(upcomingGalleryAt(3, 12)));
    inputs.now = upcomingGalleryAt(3, 14, 10);
    inputs.canPlan = true;
    list->setInputs(inputs);
    column->addWidget(list);
    page->resize(280, 560);
    return page;
}

std::unique_ptr<QWidget> upcomingGalleryPanel()
{
    auto page = std::make_unique<UpcomingGalleryPage>();
    auto* outer = new QVBoxLayout(page.get());
    outer->setContentsMargins(40, 40, 40, 40);
    auto* dialog = new UpcomingGalleryDialog;
    dialog->setFixedWidth(360);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    auto* title = new ThemedLabel(QStringLiteral("Team standup"), [] { return AppleTypography::titleStyle().toFont(); },
                                  [] { return currentTokens().colors.label; });
    column->addWidget(title);
    auto* card = new CalendarEventCard;
    CalendarMeetingItem standup = upcomingGalleryMeeting("standup", "Team standup", upcomingGalleryAt(3, 14, 0), 30);
    standup.meetingCode = QStringLiteral("team-standup");
    CalendarEventCardInputs inputs;
    inputs.when = calendarEventWhen(standup, upcomingGalleryAt(3, 12));
    inputs.joinLink = meetingJoinLink(standup);
    inputs.busySwitch = true;
    inputs.shownAsBusy = true;
    card->setInputs(inputs);
    column->addWidget(card);
    auto* done = new AppButton(QStringLiteral("Done"));
    done->setVariant(AppButtonVariant::primary);
    column->addWidget(done, 0, Qt::AlignRight);
    outer->addWidget(dialog, 0, Qt::AlignCenter);
    page->resize(440, 400);
    return page;
}

class UpcomingGalleryGoogle final : public GoogleConnections
{
public:
    QCoro::Task<GoogleConnectionState> read() override
    {
        GoogleConnectionItem work;
        work.googleEmail = QStringLiteral("ana@acme.io");
        work.isPrimary = true;
        GoogleConnectionItem home;
        home.googleEmail = QStringLiteral("ana.lee@gmail.com");
        GoogleConnectionState state;
        state.calendarConnected = true;
        state.connections = {work, home};
        co_return state;
    }
    QCoro::Task<bool> connect(QStringList, std::optional<QString>, std::optional<QString>) override { co_return false; }
    QCoro::Task<GoogleAppsChange> setApps(QString, std::optional<bool>, std::optional<bool>, std::optional<bool>) override
    {
        co_return GoogleAppsChange{};
    }
    QCoro::Task<void> disconnect(QString) override { co_return; }
};

// The page over a fixture connection; the scopes live as long as the page.
class UpcomingGallerySetup final : public QWidget
{
public:
    UpcomingGallerySetup()
    {
        _root = new StateContainer(this);
        _scope = new StateContainer(*_root,
                                    {googleConnectionProvider.overrideWith([](StateContainer&) {
                                        return std::make_unique<GoogleConnectionNotifier>(std::make_shared<UpcomingGalleryGoogle>());
                                    })},
                                    this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        CalendarSetupCalls calls;
        calls.signedIn = [] { return false; };
        column->addWidget(new CalendarSetupScreen(*_scope, [](const QString&) {}, std::move(calls)));
        resize(820, 1000);
    }
    ~UpcomingGallerySetup() override
    {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        delete _scope;
        delete _root;
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground); }

private:
    StateContainer* _root;
    StateContainer* _scope;
};

} // namespace

QList<GalleryScreen> calendarUpcomingGalleries()
{
    return {
        {QStringLiteral("calendar.sidebar"), [] { return upcomingGallerySidebar(); }},
        {QStringLiteral("calendar.event_panel"), [] { return upcomingGalleryPanel(); }},
        {QStringLiteral("calendar.setup"), [] { return std::unique_ptr<QWidget>(new UpcomingGallerySetup); }},
    };
}

} // namespace tolvik
