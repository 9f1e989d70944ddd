#include "screens/calendar/calendar_setup_screen.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/connectors/google_connection_provider.h"
#include "screens/more_apps/google_connection_slot.h"
#include "screens/more_apps/more_apps_parts.h"
#include "screens/more_apps/more_apps_setup_page.h"
#include "utils/async/alive_token.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kCalendarSetupGlyph = 0xE063;    // calendar
constexpr char32_t kCalendarSetupPlusGlyph = 0xE13D;
constexpr char32_t kCalendarSetupPersonGlyph = 0xE19F;
constexpr char32_t kCalendarSetupRefreshGlyph = 0xE145;

QColor calendarSetupFill()
{
    QColor fill = currentTokens().colors.systemFill;
    fill.setAlphaF(fill.alphaF() * 0.5);
    return fill;
}

const MoreAppsNames& calendarSetupNames()
{
    static const MoreAppsNames names{QStringLiteral("calendarSetupConnectPrompt"), QStringLiteral("calendarSetupLoadError"),
                                     QStringLiteral("calendarSetupConnect"),       QStringLiteral("calendarSetupAccount"),
                                     QStringLiteral("calendarSetupAccountAddress"), QStringLiteral("calendarSetupAccountPrimary"),
                                     QStringLiteral("calendarSetupDisconnect"),    QStringLiteral("calendarSetupConnected")};
    return names;
}

TextStyle calendarSetupHeading()
{
    TextStyle style = AppleTypography::subheadStyle();
    style.weight = 600;
    return style;
}

// The Google Calendar mark: no third-party artwork ships, so the calendar icon in primary.
QWidget* calendarSetupLogo(int box, double glyph)
{
    auto* logo = new GlyphLabel(kCalendarSetupGlyph, glyph, moreAppsPrimary);
    logo->setBoxSize({box, box});
    logo->setObjectName(QStringLiteral("calendarSetupLogo"));
    return logo;
}

} // namespace

CalendarSetupScreen::CalendarSetupScreen(StateContainer& container, Navigate navigate, CalendarSetupCalls calls,
                                         QWidget* parent)
    : QWidget(parent), _calls(std::move(calls))
{
    setObjectName(QStringLiteral("calendarSetupScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new MoreAppsSetupPage(QStringLiteral("Calendar"), std::move(navigate), this);
    outer->addWidget(page);
    QVBoxLayout* column = page->column();
    column->setSpacing(0);

    column->addWidget(moreAppsHeader(calendarSetupLogo(48, 32), QStringLiteral("Google Calendar"),
                                     QStringLiteral("View and manage your calendar events. Get your schedule, create "
                                                    "events, and sync with Wendo."),
                                     16));
    column->addSpacing(24);
    column->addLayout(moreAppsScopes(QStringLiteral("calendarSetupScopes")));
    column->addSpacing(16);

    GoogleConnectionSlotSpec spec;
    spec.app = QStringLiteral("Calendar");
    spec.names = calendarSetupNames();
    spec.fill = calendarSetupFill;
    spec.loadingName = QStringLiteral("calendarSetupLoading");
    spec.promptText = QStringLiteral("Connect your Google account to use Calendar features.");
    spec.connectedText = QStringLiteral(
        "Google account connected (Gmail + Calendar). Upcoming events will appear in your Personal tasks shortly.");
    spec.appConnected = &GoogleConnectionState::calendarConnected;
    spec.accountUses = &GoogleConnectionItem::calendarEnabled;
    spec.connectWork = "calendar connect";
    spec.disconnectWork = "calendar disconnect";
    _connection = new GoogleConnectionSlot(container, std::move(spec),
                                           [this](GoogleConnectionSlot& slot, const GoogleConnectionView& view) { return connectionSection(slot, view); });
    // The tasks made of the new account's events show without a reload by hand.
    connect(_connection, &GoogleConnectionSlot::accountConnected, this, [this] {
        if (_calls.reloadTasks)
            _calls.reloadTasks();
    });
    column->addWidget(_connection);
    column->addSpacing(24);

    column->addWidget(moreAppsText(QStringLiteral("Features"), calendarSetupHeading, moreAppsInk));
    column->addSpacing(12);
    auto* features = new MoreAppsBox(calendarSetupFill);
    features->column()->setContentsMargins(0, 0, 0, 0);
    SettingsSwitchRow::Options feature;
    feature.title = QStringLiteral("Connected Calendar");
    feature.icon = kCalendarSetupGlyph;
    feature.subtitle = QStringLiteral("View and manage events from your connected calendar.");
    features->column()->addWidget(moreAppsPageSwitch(std::move(feature), QStringLiteral("calendarSetupFeature"), _featureOn));
    column->addWidget(features);
    column->addSpacing(24);

    column->addWidget(moreAppsText(QStringLiteral("Tools"), calendarSetupHeading, moreAppsInk));
    column->addSpacing(4);
    column->addWidget(moreAppsText(QStringLiteral("See and update Calendar data with AI."), AppleTypography::bodySmStyle,
                                        moreAppsMuted));
    column->addSpacing(12);
    addMoreAppsToolRows(column,
                        {QStringLiteral("Get today's schedule"), QStringLiteral("List calendar events"),
                         QStringLiteral("Create event"), QStringLiteral("Update event"), QStringLiteral("Delete event")},
                        {QStringLiteral("calendarSetupTool"), [] { return calendarSetupLogo(24, 20); }, {0, 0, 0, 8}, 12});
    column->addStretch(1);
}

CalendarSetupScreen::~CalendarSetupScreen() = default;

bool CalendarSetupScreen::isConnecting() const
{
    return _connection->isConnecting();
}

bool CalendarSetupScreen::isDisconnecting() const
{
    return _connection->isDisconnecting();
}

void CalendarSetupScreen::say(const QString& text, qint64 durationMs)
{
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this)) {
        SnackBarRequest request{text};
        request.durationMs = durationMs;
        snacks->show(std::move(request));
    }
}

QWidget* CalendarSetupScreen::connectionSection(GoogleConnectionSlot& connection, const GoogleConnectionView& view)
{
    auto* box = new MoreAppsBox(calendarSetupFill);
    box->setObjectName(QStringLiteral("calendarSetupAccounts"));
    for (const GoogleConnectionItem& item : view.value.connections) {
        if (item.calendarEnabled)
            box->column()->addWidget(connection.accountRow(item, kCalendarSetupPersonGlyph, 20));
    }
    box->column()->addSpacing(4);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(connection.addAccountButton(QStringLiteral("calendarSetupAddAccount"), kCalendarSetupPlusGlyph));
    auto* sync = new AppButton(QStringLiteral("Sync events to tasks"));
    sync->setObjectName(QStringLiteral("calendarSetupSync"));
    sync->setVariant(AppButtonVariant::ghost);
    sync->setIcon(kCalendarSetupRefreshGlyph);
    sync->setLoading(_syncing);
    sync->setInteractionEnabled(!_syncing && !connection.isConnecting() && !connection.isDisconnecting());
    connect(sync, &AppInteraction::tapped, this, [this] { spawn(syncCalendar(), "calendar sync to tasks"); });
    actions->addWidget(sync);
    actions->addStretch(1);
    box->column()->addLayout(actions);
    box->column()->addSpacing(4);
    auto* badgeLine = new QHBoxLayout;
    badgeLine->addWidget(moreAppsConnectedBadge(calendarSetupNames().connected));
    badgeLine->addStretch(1);
    box->column()->addLayout(badgeLine);
    return box;
}

QCoro::Task<void> CalendarSetupScreen::syncCalendar()
{
    if (_syncing)
        co_return;
    const AliveGuard alive(this);
    _syncing = true;
    _connection->render();
    const CalendarSetupCalls calls = _calls;
    if (!calls.signedIn || !calls.signedIn()) {
        say(QStringLiteral("Not logged in. Please sign in first."), 4000);
    } else {
        std::optional<CalendarSyncResult> result;
        std::exception_ptr failure;
        try {
            result = co_await calls.syncEventsToTasks();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
        if (failure) {
            say(QStringLiteral("Sync failed: ") + calendarSetupFailureText(failure));
        } else {
            if (calls.reloadTasks)
                calls.reloadTasks();
            if (result->tasksCreated > 0)
                say(QStringLiteral("Added ") + QString::number(result->tasksCreated)
                    + QStringLiteral(" event(s) to your Personal tasks."));
            else if (result->eventsSkipped > 0)
                say(QStringLiteral("All ") + QString::number(result->eventsSkipped)
                    + QStringLiteral(" event(s) already in your tasks."));
            else
                say(QStringLiteral("No upcoming events to add."));
        }
    }
    _syncing = false;
    _connection->render();
}

} // namespace tolvik
