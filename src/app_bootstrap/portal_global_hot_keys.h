#pragma once

#include "app_bootstrap/startup_steps.h"

#include <QDBusObjectPath>
#include <QHash>
#include <QVariantMap>
#include <QObject>

namespace tolvik {

// Global hot keys through the desktop portal's GlobalShortcuts interface,
// where the session offers it (the user confirms the binding in the
// desktop's own dialog). Without the portal registration throws at once.
class PortalGlobalHotKeys final : public QObject, public startup_steps::GlobalHotKeys
{
    Q_OBJECT

public:
    explicit PortalGlobalHotKeys(QObject* parent = nullptr);
    ~PortalGlobalHotKeys() override;

    static bool portalAvailable();
    // "CTRL+LOGO+c": the portal's text for a key sequence.
    static QString portalTrigger(const QKeySequence& keys);

    void unregisterAll() override;
    void registerHotKey(const QString& id, const QKeySequence& keys, std::function<void()> onKeyDown) override;

private Q_SLOTS:
    void onSessionResponse(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong timestamp,
                     const QVariantMap& options);

private:
    void bindPending();

    struct Entry
    {
        QString trigger;
        std::function<void()> onKeyDown;
    };
    QHash<QString, Entry> _entries;
    QString _session;
    bool _sessionRequested = false;
};

} // namespace tolvik
