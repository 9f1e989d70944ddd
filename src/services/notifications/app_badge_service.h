#pragma once

#include <QObject>

#include <optional>

namespace tolvik {

class IconBadge;

// The number one account puts on the application's icon. The backend's own
// count, once an alert or a read elsewhere brought one, wins over counting
// rooms here for as long as the account stays signed in.
class AppBadgeService : public QObject
{
    Q_OBJECT

public:
    // None: the launcher entry on the session bus.
    explicit AppBadgeService(IconBadge* icon = nullptr, QObject* parent = nullptr);

    std::optional<qint64> serverBadgeCount() const { return _serverCount; }
    void setServerBadgeCount(qint64 count);
    // Back to counting rooms here: the account that brought the count left.
    void forgetServerBadgeCount();

    // Sets the icon's number; below 1 clears it. Never fails.
    void updateBadgeCount(int count);
    void clearBadge();
    // The last number set (0: none shown).
    int shownCount() const { return _shown; }

Q_SIGNALS:
    void serverBadgeCountChanged();
    void shownCountChanged(int count);

private:
    IconBadge& icon() const;
    IconBadge* _icon;
    std::optional<qint64> _serverCount;
    int _shown = 0;
};

} // namespace tolvik
