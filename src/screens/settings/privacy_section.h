#pragma once

#include "providers/preferences/data_sharing_notifier.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class SettingsSwitchRow;
class SyncedPreferencesNotifier;

// The Privacy page: analytics sharing with its summary, busy-time sharing and
// the blocked people. Both switches are synced preferences.
class PrivacySection : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        DataSharingSummaries sharing;                   // required: the summary's holder
        std::function<void(const QString&)> showNote;   // a snack bar
        std::function<QWidget*()> blockedPeople;        // empty: a placeholder until contacts exist
    };

    PrivacySection(SyncedPreferencesNotifier& store, Options options, QWidget* parent = nullptr);
    ~PrivacySection() override;

    SettingsSwitchRow* analyticsRow() const { return _analytics; }
    SettingsSwitchRow* busyRow() const { return _busy; }
    DataSharingNotifier& summary() const { return *_summary; }

private:
    void render();
    void setAnalytics(bool value);

    SyncedPreferencesNotifier& _store;
    Options _options;
    std::unique_ptr<DataSharingNotifier> _summary;
    SettingsSwitchRow* _analytics = nullptr;
    SettingsSwitchRow* _busy = nullptr;
    QWidget* _counter = nullptr;
    QWidget* _refusedNote = nullptr;
};

} // namespace tolvik
