#pragma once

#include "models/user/chosen_status.h"
#include "utils/time/clock.h"
#include "widgets/ui/motion/app_transition.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

class WindowCornerWidth;

class Clock;
class Scheduler;
class StateContainer;
class RailNavItem;
class WorkspaceSwitcher;
class WorkspaceSwitcherSource;
class AnchoredMenu;
struct User;

// The signed-in person as the account row shows them.
struct RailAccount
{
    QString userId;
    QString displayName; // "User" when empty
    QString avatarUrl;   // loaded only when http or https
    bool operator==(const RailAccount&) const = default;
};

// The account row's person: the cached record's name and photo (a rename or a
// new photo arrives there first), else the signed-in user's; nobody signed in
// gives the empty account, shown as "User".
RailAccount railAccountOf(const User* signedIn, const User* cached);

// The deployment tag as the rail draws it at `progress` in a rail `width` wide: the whole word
// once it fits between the rail's 6-point insets, else its first letter in the 36-point box; the
// pill never reaches past the rail's edge onto what lies beside it.
struct RailTagLook
{
    QString shown;
    QRectF pill;
};
RailTagLook railTagLook(const QString& text, double progress, int width);

// What the rail needs of the window around it.
struct PrimaryRailEnv
{
    StateContainer* state = nullptr;
    // The window's time, for the running clock after the tasks item; unset: no clock.
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    // Replaces the router's location.
    std::function<void(const QString& route)> navigate;
    std::function<QString()> currentPath;
    // The remembered tasks location of the active workspace.
    std::function<QString()> tasksReturnLocation;
    WorkspaceSwitcherSource* switcher = nullptr;
    std::function<void(const QString& pageId)> openFeedback;
    QString environment = QStringLiteral("staging");
};

// The primary rail: a 48-point glass column at the window's left edge that
// widens to 200 points after the pointer rests on it for 300 ms, and stays
// wide while the workspace menu is open. Below 768 points the rail is not
// used (the phone layout has its own bar).
class CollapsedPrimarySidebar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCollapsedWidth = 48;
    static constexpr int kExpandedWidth = 200;
    static constexpr qint64 kHoverDelayMs = 300;
    static constexpr int kExpandMs = 200;

    explicit CollapsedPrimarySidebar(PrimaryRailEnv env, QWidget* parent = nullptr);
    ~CollapsedPrimarySidebar() override;

    // Fixtures set the account; with a window state the rail follows the
    // signed-in user and the user cache itself.
    void setAccount(RailAccount account);
    const RailAccount& account() const { return _account; }
    void setOwnStatus(UserStatus status);
    void setBadgeCounts(QHash<QString, int> counts);

    double progress() const { return _expansion.value(); }
    // The width the rail draws at: 48 to 200 along an ease-in-out of the progress.
    int railWidth() const;
    bool hovering() const { return _hovering; }
    bool menuOpen() const { return _menuOpen; }
    bool expanding() const { return _expansion.target() > 0; }
    WorkspaceSwitcher* switcher() const { return _switcher; }
    RailNavItem* item(const QString& key) const;
    QString accountAvatarUrl() const;
    QString tagText() const;

    // The pointer enters or leaves (also driven by enter and leave events).
    void pointerEntered();
    void pointerLeft();

Q_SIGNALS:
    void railWidthChanged(int width);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void rebuildItems();
    // The sections the rail shows now, in rail order.
    QStringList shownFeatures() const;
    void followAccount();
    void refreshRows();
    void onProgress();
    void setMenuOpen(bool open);
    void tapItem(const QString& feature, const QString& route);
    bool dragStripShown() const;

    PrimaryRailEnv _env;
    WindowCornerWidth& _corner;
    Scheduler& _scheduler;
    RailAccount _account;
    UserStatus _status = UserStatus::online;
    QHash<QString, int> _badges;
    AppTransition _expansion;
    double _progressValue = 0;
    // The expansion the tag and brand were last drawn at; a refresh at the same one leaves them.
    std::optional<double> _drawnReveal;
    bool _hovering = false;
    bool _menuOpen = false;
    TimerHandle _hoverTimer;
    WorkspaceSwitcher* _switcher = nullptr;
    QWidget* _navList = nullptr;
    std::vector<RailNavItem*> _navItems;
    QStringList _shown;
    RailNavItem* _feedback = nullptr;
    RailNavItem* _accountRow = nullptr;
    AnchoredMenu* _accountMenu = nullptr;
    RailNavItem* _settings = nullptr;
    QWidget* _dragStrip = nullptr;
    QWidget* _tag = nullptr;
    QWidget* _brand = nullptr;
    std::vector<QMetaObject::Connection> _watches;
    QMetaObject::Connection _userCacheWatch;
};

} // namespace tolvik
