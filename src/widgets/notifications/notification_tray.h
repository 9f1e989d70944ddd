#pragma once

#include "models/notifications/notification_target.h"
#include "models/notifications/notification_tray_rows.h"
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

class QLabel;

namespace tolvik {

class AppButton;
class KeyedList;
class NotificationTrayPanel;
struct ChatMessage;

// Where the tray reaches out, given by its screen (notificationTrayOptionsFor fills the window's);
// all but the inbox events and the reconnect hook are required.
struct NotificationTrayOptions
{
    NotificationTrayInbox inbox;                // the task inbox
    NotificationTrayHook onInboxEvent;          // the account's inbox events
    NotificationTrayHook onOpenRequest;         // the banner feed's requests to open the tray
    NotificationTrayHook onReconnect;           // the account's connection
    NotificationTrayInvites invites;            // the pending invitations
    std::function<QCoro::Task<void>(QString inviteId)> acceptInvite;          // TeamService
    std::function<QCoro::Task<void>(QString inviteId)> declineInvite;
    std::function<void()> afterInviteAnswer; // reloads the invitations and the teams list
    std::function<QCoro::Task<bool>(NotificationTarget target)> openTarget; // NotificationTargetOpener
    std::function<QCoro::Task<void>(QString roomId)> openRoom;             // as a chat notification tap
    std::function<QList<ChatMessage>(QString roomId)> roomMessages;        // the room's cached messages
    // The transcript page of a call; none until the call page offers one (the room alone opens).
    std::function<void(QWidget* context, const ChatMessage& call)> pushCallTranscript;
    std::function<QCoro::Task<bool>(QString taskId)> restoreTask;          // taskProvider
    std::function<QCoro::Task<bool>(QString documentId)> restoreDocument; // the documents API
    // None on success, else the text to show.
    std::function<QCoro::Task<std::optional<QString>>(QString taskId, QString runId)> restoreTerminal;
};

// The notifications button with its badge (unread inbox rows plus pending
// invitations) and the panel it opens under itself.
class NotificationTray : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 320;
    static constexpr int kPanelMaxHeight = 480;
    static constexpr int kPanelGap = 8;

    // Throws std::invalid_argument when a member its screen must give is missing (the inbox events
    // and the reconnect hook may be: signed out there is nothing to hear).
    explicit NotificationTray(NotificationTrayOptions options, QWidget* parent = nullptr);
    ~NotificationTray() override;

    const QList<Json>& rows() const { return _rows; }
    bool isLoading() const { return _loading; }
    const QSet<QString>& restoredIds() const { return _restored; }
    int unreadCount() const;
    // Unread rows plus the loaded invitations.
    int badgeCount() const;
    // "" at 0, the number, "9+" from 10.
    QString badgeText() const;
    QList<Json> invitations() const;
    bool isPanelShown() const;
    NotificationTrayPanel* panel() const { return _panel.data(); }

    // What a press of the button does: a load and the panel, or hiding it.
    void press();
    void showPanel();
    void hidePanel();

    [[nodiscard]] QCoro::Task<void> loadNotifications();
    [[nodiscard]] QCoro::Task<void> markAsRead(QString rowId);
    [[nodiscard]] QCoro::Task<void> markAllAsRead();
    [[nodiscard]] QCoro::Task<void> onNotificationTap(Json row);
    [[nodiscard]] QCoro::Task<void> restoreFromNotification(Json row);
    [[nodiscard]] QCoro::Task<void> answerInvite(QString inviteId, bool accept);
    bool isInviteBusy(const QString& inviteId) const { return _busyInvites.contains(inviteId); }

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QSize sizeHint() const override;

private:
    [[nodiscard]] QCoro::Task<void> openCallToName(QString roomId);
    [[nodiscard]] QCoro::Task<bool> restoreTerminal(QString taskId, QString runId);
    [[nodiscard]] QCoro::Task<void> runRestoreCall(Json row);
    [[nodiscard]] QCoro::Task<void> dismissRestored(Json row);
    void onDeepLinkOpen();
    void notifyChanged();
    void showSnack(const QString& text);
    void placePanel();

    NotificationTrayOptions _options;
    QList<Json> _rows;
    bool _loading = false;
    QSet<QString> _restored;
    QSet<QString> _busyInvites;
    // The window's overlay host owns it and may go first at teardown.
    QPointer<NotificationTrayPanel> _panel;
    bool _pressed = false;
    std::function<void()> _removeReconnect;
    std::function<void()> _removeInboxEvents;
    std::function<void()> _removeOpenRequests;
    std::function<void()> _removeInvitesListener;
};

// The panel under the button: header, invitations, then the rows. The rows
// are a virtual list: only those on screen have widgets, and a change to one
// inbox row or invitation binds only its own widget again.
class NotificationTrayPanel : public QWidget
{
    Q_OBJECT

public:
    explicit NotificationTrayPanel(NotificationTray* tray, QWidget* parent = nullptr);
    ~NotificationTrayPanel() override;

    void refresh();
    // Header and content at their natural height (the tray caps it).
    int preferredHeight() const;
    // The widget of a row or invitation on screen; nullptr for one scrolled away.
    QWidget* rowWidget(const QString& rowId) const;
    QWidget* inviteWidget(const QString& inviteId) const;
    // Brings an inbox row on screen.
    void scrollToRow(const QString& rowId);
    KeyedList* list() const { return _list; }
    QLabel* countPill() const { return _pill; }
    AppButton* markAllLink() const { return _markAll; }
    QLabel* emptyText() const { return _empty; }
    QWidget* spinner() const { return _spinner; }

Q_SIGNALS:
    // The rows' height changed: the tray sizes the panel again.
    void preferredHeightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class Rows;

    QPointer<NotificationTray> _tray;
    QWidget* _header = nullptr;
    QLabel* _pill = nullptr;
    AppButton* _markAll = nullptr;
    QLabel* _empty = nullptr;
    QWidget* _spinner = nullptr;
    KeyedList* _list = nullptr;
    // What the rows are bound to, by id.
    QList<Json> _shownRows;
    QHash<QString, qsizetype> _rowAt;
    QSet<QString> _shownRestored;
    QList<Json> _shownInvites;
    QHash<QString, qsizetype> _inviteAt;
    QSet<QString> _shownBusy;
};

} // namespace tolvik
