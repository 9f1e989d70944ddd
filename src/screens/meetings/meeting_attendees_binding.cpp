#include "screens/meetings/meeting_attendees_binding.h"

#include "core/features/app_feature.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/address_link_roster.h"
#include "providers/meetings/address_links_notifier.h"
#include "providers/state/state_container.h"
#include "screens/people/workspace_people_picker.h"
#include "utils/async/spawn.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

QList<CalendarGuestEntry> calendarGuestEntries(const QList<CalendarPerson>& guests, const AddressLinksState& links,
                                               bool linkingOn, const QString& meetingId, Instant updatedAt)
{
    QList<CalendarGuestEntry> entries;
    entries.reserve(guests.size());
    for (const CalendarPerson& guest : guests) {
        CalendarGuestEntry entry;
        const QString address = guest.email.value_or(QString()).toLower();
        entry.linkable = linkingOn && !address.isEmpty();
        entry.person = entry.linkable ? links.resolve(guest, meetingId, updatedAt) : guest;
        if (entry.linkable) {
            entry.busy = links.pending.contains(address);
            if (links.errors.contains(address))
                entry.error = links.errors.value(address);
        }
        entries.append(std::move(entry));
    }
    return entries;
}

QCoro::Task<std::optional<User>> showAddressLinkPicker(QWidget* context, StateContainer& state, CalendarPerson person,
                                                       QSet<QString> excludeIds)
{
    QPointer<StateContainer> window(&state);
    const QString who = person.email.value_or(person.name);
    PanelBuilder builder = [window, who, excludeIds](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> routeGuard(&route);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        WorkspacePeoplePickerConfig config;
        const std::optional<QList<User>> roster = window->read(addressLinkRosterProvider).state();
        config.roster = roster.value_or(QList<User>());
        config.hint = QStringLiteral("Type a name…");
        config.excludeIds = excludeIds;
        config.showAgents = false;
        config.showExternal = false;
        config.emptyText = QStringLiteral("No users found");
        config.maxHeight = 260;
        config.autofocus = route.presentation() == PanelPresentation::dialog;
        config.onPick = [routeGuard](const User& user) {
            if (routeGuard)
                routeGuard->close(user);
        };
        column->addWidget(new WorkspacePeoplePicker(*window, std::move(config)));
        if (!roster)
            column->addWidget(new ThemedLabel(
                QStringLiteral("Loading…"), [] { return AppleTypography::captionStyle().toFont(); },
                [] { return currentTokens().color(ColorRole::TextSecondary); }));
        auto* only = new ThemedLabel(
            QStringLiteral("Only you see this link."), [] { return AppleTypography::captionStyle().toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); });
        column->addWidget(only);
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("address-link-cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        QObject::connect(cancel, &AppButton::tapped, body, [routeGuard] {
            if (routeGuard)
                routeGuard->dismiss();
        });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Who is ") + who + QStringLiteral("?")), body, {cancel}, 360,
                                 0, false, true);
    };
    if (!window)
        co_return std::nullopt;
    co_return co_await showAdaptivePanel<User>(context, builder);
}

void bindMeetingAttendeesList(StateContainer& state, MeetingAttendeesList* list, std::function<MeetingAttendeesData()> data,
                              QList<CalendarPerson> guests, QString meetingId, Instant updatedAt)
{
    QPointer<StateContainer> window(&state);
    QPointer<MeetingAttendeesList> guard(list);
    auto& links = state.read(addressLinksProvider);
    auto& feature = state.read(featurePolicyDecisionProvider(AppFeature::addressLinks));
    auto apply = [window, guard, data, guests, meetingId, updatedAt] {
        if (!window || !guard)
            return;
        const AddressLinksState& current = window->read(addressLinksProvider).state();
        const bool on = window->read(featurePolicyDecisionProvider(AppFeature::addressLinks)).state().available;
        MeetingAttendeesData next = data();
        next.calendarGuests = calendarGuestEntries(guests, current, on, meetingId, updatedAt);
        guard->setData(std::move(next));
        if (on && current.reads.contains(meetingId) && !current.readStands(meetingId, updatedAt)) {
            // Not while the state is telling its change: after the frame.
            QTimer::singleShot(0, guard, [window, meetingId, updatedAt] {
                if (window)
                    window->read(addressLinksProvider).dropStaleRead(meetingId, updatedAt);
            });
        }
    };
    QObject::connect(&links, &AddressLinksNotifier::changed, list, apply);
    QObject::connect(&feature, &std::remove_reference_t<decltype(feature)>::changed, list, apply);
    QObject::connect(list, &MeetingAttendeesList::unlinkRequested, list, [window, meetingId](const CalendarPerson& person) {
        if (window)
            spawn(window->read(addressLinksProvider).unlink(person, meetingId), "unlink a guest's address");
    });
    QObject::connect(list, &MeetingAttendeesList::linkRequested, list, [window, guard, meetingId](const CalendarPerson& person) {
        if (!window || !guard)
            return;
        const std::optional<QString> viewer = guard->data().viewerId;
        QSet<QString> leaveOut;
        if (viewer)
            leaveOut.insert(*viewer);
        spawn(
            [](QPointer<StateContainer> state, QPointer<MeetingAttendeesList> at, CalendarPerson guest, QString id,
               QSet<QString> out) -> QCoro::Task<void> {
                const std::optional<User> chosen = co_await showAddressLinkPicker(at, *state, guest, out);
                if (!chosen || !state)
                    co_return;
                const QString name = chosen->displayName.isEmpty() ? chosen->email : chosen->displayName;
                co_await state->read(addressLinksProvider).link(guest, id, chosen->id, name);
            }(window, guard, person, meetingId, leaveOut),
            "link a guest's address");
    });
    apply();
}

} // namespace tolvik
