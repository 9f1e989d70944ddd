#pragma once

#include "providers/sharing/send_to_data.h"
#include "screens/sharing/share_screen_support.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace tolvik {

class AppButton;
class AppSearchField;
class KeyedList;
class ShareCaptionMentionPicker;
class ShareCaptionMentions;
class ShareComposeScreen;
class StateContainer;

// The page behind "/share-compose": what is shared, the rooms and people of
// one team to pick, a search, a team switch and, once something is picked, a
// caption with Send. Without a workspace (or without data) it shows the share
// compose screen for the same item instead.
class SendToScreen : public QWidget
{
    Q_OBJECT

public:
    // What a send reaches; unset members use the window's chat holder, the
    // staging store, the share queue and the draft store.
    struct Seams
    {
        SendToSender::ResolveDirectChat resolveDirectChat;
        SendToDeliveryOps delivery;
        ShareSendOps fallbackOps; // for the share compose screen shown instead
    };

    SendToScreen(StateContainer& state, Json sharedItem, std::optional<QString> preselectedChatId,
                 ShareScreenNavigation navigation, Seams seams = {}, QWidget* parent = nullptr);
    ~SendToScreen() override;

    // The page shown: the progress page, the send-to page or the fallback.
    bool showsLoading() const;
    ShareComposeScreen* fallback() const { return _fallback; }

    const QString& selectedTeamId() const { return _teamId; }
    const QStringList& selection() const { return _selection; }
    const QString& query() const { return _query; }
    bool sending() const { return _sending; }
    // The rows listed now (ids), in order.
    QStringList listedIds() const;
    QString toSummary() const;
    QString nameFor(const QString& id) const;
    bool allowsCaptionPeople() const;
    QString previewTitle() const;
    QString previewSubtitle() const;
    QString toLine() const;

    void toggle(const QString& id);
    void selectTeam(const QString& teamId);
    void setSearchText(const QString& text);
    void openTeamPicker();
    // The Send button; nothing while nothing is picked or a send runs.
    [[nodiscard]] QCoro::Task<void> send();
    void cancel();

    ShareCaptionMentions* mentions() const { return _mentions; }
    ShareCaptionMentionPicker* picker() const { return _picker; }
    QPlainTextEdit* captionField() const { return _caption; }
    AppButton* sendButton() const { return _send; }
    AppSearchField* searchField() const { return _search; }
    KeyedList* list() const { return _list; }
    QWidget* captionBar() const { return _captionBar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Rows;
    friend class Rows;
    void rebuild();
    void settle(const SendToData& data);
    const SendToTeam* currentTeam() const;
    QWidget* rowFor(const QString& id);
    void navigateAfterSend(const QStringList& roomIds);
    void avatarFor(const QString& url);
    void showFallback();
    void askForPartnerNames();

    StateContainer& _state;
    Json _item;
    std::optional<QString> _preselectedChatId;
    ShareScreenNavigation _navigation;
    Seams _seams;
    std::optional<SendToData> _data;
    QString _teamId;
    QStringList _selection;
    QString _query;
    bool _sending = false;
    ShareCaptionMentions* _mentions;
    QHash<QString, QImage> _avatars;
    QSet<QString> _askedAvatars;
    QSet<QString> _askedUsers;

    QStackedLayout* _pages;
    QWidget* _loadingPage;
    QWidget* _page;
    ShareComposeScreen* _fallback = nullptr;
    QLabel* _previewTitle;
    QLabel* _previewSubtitle;
    AppSearchField* _search;
    QWidget* _teamSelector;
    KeyedList* _list;
    ShareCaptionMentionPicker* _picker;
    QWidget* _captionBar;
    QLabel* _to;
    QPlainTextEdit* _caption;
    AppButton* _send;
};

} // namespace tolvik
