#pragma once

#include "models/connectors/whatsapp_chat_sections.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tolvik {

class AppButton;
class AppSearchField;
class AppSpinner;
class KeyedList;
class SnackBarHost;
class StateContainer;
class TextController;
class WhatsAppChatsNotifier;

// The history choice of the sync confirmation: `days` absent is all time, 0
// when no history is imported.
struct WhatsAppSyncChoice
{
    bool importHistory = true;
    std::optional<int> days;

    bool operator==(const WhatsAppSyncChoice&) const = default;
};

// "Sync N WhatsApp chats?" with the history choice, "Cancel" and "Start Sync".
class WhatsAppSyncConfirmDialog : public QWidget
{
    Q_OBJECT

public:
    explicit WhatsAppSyncConfirmDialog(int chatCount, QWidget* parent = nullptr);

    // The days choices in their order; none is "All time".
    static const QList<QPair<std::optional<int>, QString>>& dayChoices();

    bool importHistory() const { return _importHistory; }
    std::optional<int> days() const { return _days; }
    void setImportHistory(bool on);
    void setDays(std::optional<int> days);
    // What "Start Sync" closes with.
    WhatsAppSyncChoice choice() const;
    bool daysShown() const;
    QString title() const;

    // Opens the dialog over the window of `context`; none when cancelled or dismissed.
    [[nodiscard]] static QCoro::Task<std::optional<WhatsAppSyncChoice>> ask(QWidget* context, int chatCount);

Q_SIGNALS:
    void cancelled();
    void confirmed(tolvik::WhatsAppSyncChoice choice);

private:
    void render();

    int _chatCount;
    bool _importHistory = true;
    std::optional<int> _days = 30;
    QWidget* _daysRow = nullptr;
    QWidget* _check = nullptr;
    QWidget* _menu = nullptr;
};

// What the sync section reaches besides the chats holder (whose link its changes go through);
// every empty one is the window's own.
struct WhatsAppChatSyncDeps
{
    // Asks before a sync; none: the confirmation dialog over the section.
    std::function<QCoro::Task<std::optional<WhatsAppSyncChoice>>(int chatCount)> confirm;
    // Starts a reload of the room list without waiting; none: the chat holder's.
    std::function<void()> loadChatRooms;
    // Where snack bars go; none: the section's window.
    QPointer<SnackBarHost> snacks;
};

// The part of the WhatsApp page that picks which chats are synced into rooms:
// a header with the counts and the Sync and Refresh buttons, a search, and the
// chats in "SYNCED", "DIRECT MESSAGES" and "GROUPS" over a virtualised list.
// Every change shows at once and is rolled back when the link refuses it.
class WhatsAppChatSyncSection : public QWidget
{
    Q_OBJECT

public:
    explicit WhatsAppChatSyncSection(StateContainer& state, WhatsAppChatSyncDeps deps = {}, QWidget* parent = nullptr);
    ~WhatsAppChatSyncSection() override;

    // The list's greatest height.
    static constexpr int kListMaxHeight = 280;

    // Ticks or unticks a chat; a synced chat that is not pending is removed at once.
    void toggle(const QString& chatId);
    // The Sync button: confirm, then send the pending chats.
    [[nodiscard]] QCoro::Task<void> openSyncDialog();

    const QSet<QString>& pending() const { return _pending; }
    const QSet<QString>& removing() const { return _removing; }
    bool isSyncing() const { return _syncing; }
    const QHash<QString, qint64>& syncStarted() const { return _syncStarted; }
    // The items the list holds now, in order.
    const QList<WhatsAppListItem>& items() const { return _items; }
    // The label a chat's row shows after its name ("Pending", "Removing…", "Syncing…") or empty.
    QString statusText(const QString& chatId) const;

    AppButton* syncButton() const { return _syncButton; }
    AppButton* refreshButton() const { return _refreshButton; }
    AppSearchField* searchField() const { return _searchField; }
    KeyedList* list() const { return _list; }
    QString countsText() const;
    QString activeText() const;
    // What the body shows instead of the list, or empty when the list shows.
    QString bodyText() const;
    bool showsPlaceholders() const;

private:
    friend class WhatsAppChatSyncDelegate;
    friend QCoro::Task<void> whatsAppSyncRemoveOf(QPointer<WhatsAppChatSyncSection> self, WhatsAppChatRow row);
    friend QCoro::Task<void> whatsAppSyncUndoOf(QPointer<WhatsAppChatSyncSection> self, WhatsAppChatRow row);

    [[nodiscard]] QCoro::Task<void> instantRemove(WhatsAppChatRow row);
    [[nodiscard]] QCoro::Task<void> undoRemove(WhatsAppChatRow row);
    void rebuild();
    void showSnack(const QString& text);
    void startRoomReload();
    std::optional<WhatsAppChatRow> rowOf(const QString& chatId) const;
    const WhatsAppListItem* itemOf(const QString& key) const;

    QPointer<StateContainer> _state;
    QPointer<WhatsAppChatsNotifier> _chats;
    WhatsAppChatSyncDeps _deps;

    QString _query;
    QSet<QString> _pending;
    QSet<QString> _removing;
    bool _syncing = false;
    QHash<QString, qint64> _syncStarted;
    TextController* _search = nullptr;

    QList<WhatsAppListItem> _items;
    QHash<QString, qsizetype> _itemIndex;

    QLabel* _counts = nullptr;
    QLabel* _active = nullptr;
    AppSpinner* _syncSpinner = nullptr;
    AppButton* _syncButton = nullptr;
    AppButton* _refreshButton = nullptr;
    AppSearchField* _searchField = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _errorText = nullptr;
    QLabel* _emptyText = nullptr;
    KeyedList* _list = nullptr;
};

} // namespace tolvik
