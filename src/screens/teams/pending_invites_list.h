#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class KeyedList;
class StateContainer;
class TeamEventFeed;
class PendingInviteRow;
class ThemedLabel;

// "Joins " and the named groups of an invitation ("groups": maps with a
// non-empty text "name"), joined as "A, B and C"; none without a name.
std::optional<QString> inviteJoinsLine(const Json& invite);

// One team's invitations still waiting for an answer, each with "Resend" and
// "Cancel". Reads them again on that team's "team.invite" events, after every
// gateway reconnect and after a successful action. Only the rows on screen
// exist; a long list scrolls within.
class PendingInvitesList : public QWidget
{
public:
    // `emptyState` builds what shows when nothing is pending; none: the
    // compact "No invites waiting" block. `events` none: the window's account's.
    PendingInvitesList(StateContainer& state, QString teamId, std::function<QWidget*()> emptyState = {},
                       TeamEventFeed* events = nullptr, QWidget* parent = nullptr);
    ~PendingInvitesList() override;

    static QWidget* defaultEmptyState();

    const QString& teamId() const { return _teamId; }
    const QSet<QString>& busyIds() const { return _busyIds; }
    // The row of an invitation id, or none (none also while it is off screen).
    PendingInviteRow* row(const QString& inviteId) const;
    KeyedList* list() const { return _list; }

    [[nodiscard]] QCoro::Task<void> resend(QString inviteId);
    [[nodiscard]] QCoro::Task<void> cancel(QString inviteId);

private:
    class Rows;
    enum class Action { resend, cancel };
    [[nodiscard]] QCoro::Task<void> run(QString inviteId, Action action);
    void reload();
    void render();

    StateContainer* _state;
    QString _teamId;
    std::function<QWidget*()> _emptyStateBuilder;
    QSet<QString> _busyIds;
    QVBoxLayout* _column;
    QWidget* _spinner = nullptr;
    QWidget* _emptyState = nullptr;
    KeyedList* _list;
    // What the rows show: the invitations by id, in order, and those shown busy.
    QList<Json> _shown;
    QHash<QString, qsizetype> _shownAt;
    QSet<QString> _shownBusy;
    QObject* _watch;
    std::function<void()> _stopFollowing;
};

// One invitation: the address, "Invited as <role>" with the groups it joins,
// and the two actions (a spinner instead while one runs).
class PendingInviteRow : public QWidget
{
    Q_OBJECT

public:
    explicit PendingInviteRow(QWidget* parent = nullptr);

    void setInvite(const Json& invite, bool busy);
    // The full texts (the labels cut them to their width).
    const QString& emailText() const { return _emailText; }
    const QString& detailText() const { return _detailText; }
    bool isBusy() const { return _busy; }
    AppButton* resendButton() const { return _resend; }
    AppButton* cancelButton() const { return _cancel; }

Q_SIGNALS:
    void resendTapped();
    void cancelTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString _emailText;
    QString _detailText;
    ThemedLabel* _email;
    ThemedLabel* _detail;
    QWidget* _spinner;
    AppButton* _resend;
    AppButton* _cancel;
    bool _busy = false;
};

} // namespace tolvik
