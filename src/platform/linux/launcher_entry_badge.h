#pragma once

#include "platform/icon_badge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace tolvik {

// The icon badge of docks and panels that follow the launcher entry
// protocol: the "Update" signal of com.canonical.Unity.LauncherEntry with
// "count" and "count-visible" for "application://tolvik.desktop".
class LauncherEntryBadge final : public IconBadge
{
public:
    static constexpr const char* kAppUri = "application://tolvik.desktop";
    static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* kPath = "/com/tolvik/LauncherEntry";

    explicit LauncherEntryBadge(QDBusConnection bus);
    // On the session bus.
    static LauncherEntryBadge& instance();

    void setCount(int count) override;
    static QDBusMessage updateSignal(int count);

private:
    QDBusConnection _bus;
};

} // namespace tolvik
