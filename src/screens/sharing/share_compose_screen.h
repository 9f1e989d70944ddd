#pragma once

#include "screens/sharing/share_compose_chat_list.h"
#include "screens/sharing/share_screen_support.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace tolvik {

class AppIconButton;
class AppSpinner;
class ShareCaptionMentionPicker;
class ShareCaptionMentions;
class ShareComposerBar;
class StateContainer;
class TextController;
class WorkspacePeopleSearch;

// A widget for the shared item: text, link, pictures, video, file or files.
QWidget* shareComposePreview(const Json& item);

// The page that sends one shared item to any number of chats, threads and
// people, with an optional caption. One chat that is not a thread gets the
// item staged in its composer and opens; otherwise the item is queued per
// target and a short confirmation shows before the chats open.
class ShareComposeScreen : public QWidget
{
public:
    ShareComposeScreen(StateContainer& state, Json sharedData, std::optional<QString> preselectedChatId,
                       ShareScreenNavigation navigation, ShareSendOps ops = {}, QWidget* parent = nullptr);
    ~ShareComposeScreen() override;

    const Json& sharedData() const { return _item; }
    const QStringList& selectedChatIds() const { return _selectedChatIds; }
    const QList<ShareComposeUser>& selectedUsers() const { return _selectedUsers; }
    int totalSelected() const { return int(_selectedChatIds.size() + _selectedUsers.size()); }
    bool sending() const { return _sending; }
    bool supportsCaption() const;
    bool allowsCaptionPeople() const;
    bool isThread(const QString& roomId) const;
    QString countText() const;

    void toggleChat(const QString& roomId);
    void toggleUser(const QString& userId, const std::optional<QString>& teamId);
    void setSearchText(const QString& text);
    // The send button's action; nothing while nothing is ticked or a send runs.
    [[nodiscard]] QCoro::Task<void> handleSend();
    // The close button: keeps the item as the pending share draft, then leaves.
    void handleCancel();

    ShareCaptionMentions* mentions() const { return _mentions; }
    ShareCaptionMentionPicker* picker() const { return _picker; }
    ShareComposeChatList* chatList() const { return _chatList; }
    ShareComposerBar* composer() const { return _composer; }
    QLineEdit* searchField() const { return _search; }
    AppIconButton* closeButton() const { return _close; }
    QLabel* countLabel() const { return _count; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QList<User> directoryResults() const;
    [[nodiscard]] QCoro::Task<void> showSentMoment(QStringList targets, QString batchId,
                                                   QHash<QString, ChatRoom> resolved);
    void navigateAfterSend(const QStringList& targets, bool staged);

    StateContainer& _state;
    Json _item;
    std::optional<QString> _preselectedChatId;
    ShareScreenNavigation _navigation;
    ShareSendOps _ops;
    ShareCaptionMentions* _mentions;
    TextController* _captionText;
    WorkspacePeopleSearch* _people;
    QStringList _selectedChatIds;
    QList<ShareComposeUser> _selectedUsers;
    QString _query;
    bool _sending = false;
    std::function<QList<TeamMember>(const Team&)> _membersOf;

    AppIconButton* _close;
    QLabel* _count;
    QLineEdit* _search;
    AppSpinner* _searchSpinner;
    AppIconButton* _clear;
    ShareComposeChatList* _chatList = nullptr;
    ShareCaptionMentionPicker* _picker = nullptr;
    ShareComposerBar* _composer = nullptr;
};

} // namespace tolvik
