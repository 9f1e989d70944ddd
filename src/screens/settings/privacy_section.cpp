#include "screens/settings/privacy_section.h"

#include "providers/preferences/data_sharing_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/listen.h"
#include "core/features/synced_preference_keys.h"
#include "utils/format/locale_format.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QWidget* privacySectionCounterLine(const QString& label, const QString& value, const QString& key, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(key);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(16, 6, 16, 6);
    auto* left = new SettingsText(label, SettingsText::Role::caption, {}, line);
    auto* right = new SettingsText(value, SettingsText::Role::caption, {}, line);
    right->setObjectName(key + QStringLiteral("-value"));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(left, 1);
    layout->addWidget(right, 0);
    // Added to a shown card: show now rather than on the next event-loop turn.
    line->show();
    return line;
}

QWidget* privacySectionGroup(const QString& caption, QWidget* content, QVBoxLayout* column, QWidget* parent)
{
    column->addWidget(new SectionLabel(caption, SectionLabelDensity::panel, std::nullopt, parent));
    auto* card = new SettingsCard(content, parent);
    column->addWidget(card);
    column->addSpacing(20);
    return card;
}

} // namespace

PrivacySection::PrivacySection(SyncedPreferencesNotifier& store, Options options, QWidget* parent)
    : QWidget(parent), _store(store), _options(std::move(options))
{
    setObjectName(QStringLiteral("privacy-section"));
    _summary = _options.sharing(store.loadedUserId());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 16, 16, 0);
    auto* columnHolder = new QWidget(page);
    columnHolder->setMaximumWidth(640);
    centre->addStretch(0);
    centre->addWidget(columnHolder, 1);
    centre->addStretch(0);
    auto* column = new QVBoxLayout(columnHolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Analytics sharing.
    auto* analyticsBox = new QWidget(columnHolder);
    auto* analyticsLayout = new QVBoxLayout(analyticsBox);
    analyticsLayout->setContentsMargins(0, 0, 0, 6);
    analyticsLayout->setSpacing(0);
    SettingsSwitchRow::Options analytics;
    analytics.title = QStringLiteral("Share Anonymous Analytics");
    analytics.subtitle = QStringLiteral("Help improve Tolvik by sharing screen views, error reports, and AI usage metrics. "
                                        "No personal content is ever collected.");
    analytics.onChanged = [this](bool value) { setAnalytics(value); };
    _analytics = new SettingsSwitchRow(std::move(analytics), analyticsBox);
    _analytics->setObjectName(QStringLiteral("privacy-analytics-switch"));
    analyticsLayout->addWidget(_analytics);
    _counter = new QWidget(analyticsBox);
    _counter->setObjectName(QStringLiteral("privacy-sharing-counter"));
    new QVBoxLayout(_counter);
    _counter->layout()->setContentsMargins(0, 0, 0, 0);
    analyticsLayout->addWidget(_counter);
    privacySectionGroup(QStringLiteral("ANALYTICS SHARING"), analyticsBox, column, columnHolder);

    // Busy time.
    auto* busyBox = new QWidget(columnHolder);
    auto* busyLayout = new QVBoxLayout(busyBox);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->setSpacing(0);
    SettingsSwitchRow::Options busy;
    busy.title = QStringLiteral("Share when I'm busy with my workspace");
    busy.subtitle = QStringLiteral("Workspace members and Wendo see when you are busy, never what the event is.");
    busy.onChanged = [this](bool value) { _store.write(calendarShareBusyPreference(), value); };
    _busy = new SettingsSwitchRow(std::move(busy), busyBox);
    _busy->setObjectName(QStringLiteral("privacy-busy-switch"));
    busyLayout->addWidget(_busy);
    auto* refused = new SettingsFieldNote(QStringLiteral("Not saved. Change it again to retry."), true, busyBox);
    refused->setObjectName(QStringLiteral("privacy-busy-refused"));
    refused->setContentsMargins(16, 0, 16, 10);
    _refusedNote = refused;
    busyLayout->addWidget(_refusedNote);
    privacySectionGroup(QStringLiteral("BUSY TIME"), busyBox, column, columnHolder);

    // Blocked people.
    QWidget* blocked = _options.blockedPeople ? _options.blockedPeople() : nullptr;
    if (!blocked) {
        blocked = new SettingsRow(new SettingsText(QStringLiteral("Blocked people appear here once contacts are available."),
                                                   SettingsText::Role::caption, {}),
                                  nullptr, QString(), nullptr);
        blocked->setObjectName(QStringLiteral("privacy-blocked-placeholder"));
    }
    privacySectionGroup(QStringLiteral("BLOCKED PEOPLE"), blocked, column, columnHolder);
    // Clear of the floating composer.
    column->addSpacing(136);
    column->addStretch(1);

    listen(_store, this, [this](const SyncedPreferences&) { render(); });
    listen(*_summary, this, [this](const std::optional<DataSharingSummary>&) { render(); });
    render();
}

PrivacySection::~PrivacySection() = default;

void PrivacySection::setAnalytics(bool value)
{
    _store.write(analyticsSharePreference(), value);
    _summary->applySharing(value);
    if (_options.showNote)
        _options.showNote(value ? QStringLiteral("Analytics sharing enabled") : QStringLiteral("Analytics sharing disabled"));
}

void PrivacySection::render()
{
    const bool sharing = _store.read(analyticsSharePreference());
    _analytics->setValue(sharing);
    _busy->setValue(_store.read(calendarShareBusyPreference()));
    _refusedNote->setVisible(_store.isRefused(calendarShareBusyPreference().key()));

    // The counter follows the switch and the known summary.
    QLayout* lines = _counter->layout();
    while (QLayoutItem* item = lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<DataSharingSummary>& summary = _summary->state();
    const bool show = sharing && summary.has_value();
    _counter->setVisible(show);
    if (!show)
        return;
    if (summary->sharingSince)
        lines->addWidget(privacySectionCounterLine(QStringLiteral("Sharing since"),
                                                   formatDate(*summary->sharingSince, QStringLiteral("yMMMd")),
                                                   QStringLiteral("privacy-sharing-since"), _counter));
    lines->addWidget(privacySectionCounterLine(QStringLiteral("Requests counted today"),
                                               formatInteger(summary->countedToday),
                                               QStringLiteral("privacy-counted-today"), _counter));
}

} // namespace tolvik
