#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

class FollowToggle;

// The task page's follow toggle (key "task-follow"): shows the state it is given and tells a tap
// with the state shown then. A locked toggle shows as followed, explains the lock ("Following: "
// and the reason) and cannot be tapped; a busy one shows its spinner and takes no taps.
class TaskFollowButton : public QWidget
{
    Q_OBJECT

public:
    explicit TaskFollowButton(QWidget* parent = nullptr);

    // `lockReason` empty: not locked.
    void setFollowState(bool following, const QString& lockReason, bool busy);

    bool isFollowingShown() const { return _following || !_lockReason.isEmpty(); }
    bool isLocked() const { return !_lockReason.isEmpty(); }
    bool isBusy() const { return _busy; }
    // What the toggle says: "Follow", "Following" or "Following: " and the lock's reason.
    QString label() const;
    FollowToggle* toggle() const { return _toggle; }

Q_SIGNALS:
    // Asks to switch; `following` is the state shown at the tap.
    void toggleRequested(bool following);

private:
    FollowToggle* _toggle;
    bool _following = false;
    QString _lockReason;
    bool _busy = false;
};

} // namespace tolvik
