#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/messages/message_receipt_info.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class KeyedList;
class PanelRoute;
struct MessageInfoItem;

// The members of a room by what they did with one message, each in roster order.
struct MessageInfoSections
{
    QList<ChatParticipant> delivered; // have it, not read yet
    QList<ChatParticipant> notDelivered;
    QList<ChatParticipant> read;
};

// Leaves out the viewer and agents; a reader counts as read whatever its delivery.
MessageInfoSections computeInfoSections(const std::optional<QString>& viewerId, const QSet<QString>& deliveredIds,
                                        const QList<ChatParticipant>& members, const QSet<QString>& readIds);

// "today 2:05 PM" or "3/3 12:30 AM" in local time; empty for no time.
QString messageInfoTimeText(const std::optional<Instant>& at, const Instant& now);

// None: the receipts could not be read.
using MessageReceiptLoader = std::function<QCoro::Task<std::optional<MessageReceiptInfo>>()>;

struct MessageInfoSheetInputs
{
    QString roomId;
    ChatMessage message;
    QList<ChatParticipant> members;
    std::optional<QString> viewerId;
    // The receipts of the message (the room screen reads its account's); absent: the load fails.
    MessageReceiptLoader load;
};

// Who has one message, who has not, and who read it when. Loads afresh each
// time it opens; a failed load says so with "Retry" rather than showing
// everyone as waiting.
class MessageInfoSheet : public QWidget
{
    Q_OBJECT

public:
    enum class Load { loading, loaded, failed };

    explicit MessageInfoSheet(MessageInfoSheetInputs inputs, QWidget* parent = nullptr);
    ~MessageInfoSheet() override;

    // A panel over the window of `context`; nullptr without an overlay.
    static PanelRoute* show(QWidget* context, MessageInfoSheetInputs inputs);

    Load loadState() const { return _load; }
    // The sections' rows: only those on screen are built.
    KeyedList* list() const { return _list; }
    // Rows bound so far (tests: what a load rebinds).
    int bindCount() const { return _binds; }
    void reload();

Q_SIGNALS:
    void loadFinished();
    void closeRequested();

private:
    class Rows;

    [[nodiscard]] QCoro::Task<void> runLoad();
    void rebuild();
    void rebuildBody();
    void buildSections(QVBoxLayout* column);

    MessageInfoSheetInputs _in;
    Load _load = Load::loading;
    std::optional<MessageReceiptInfo> _receipts;
    quint64 _generation = 0;
    QVBoxLayout* _body = nullptr;
    KeyedList* _list = nullptr;
    std::unique_ptr<QList<MessageInfoItem>> _items;
    QHash<QString, qsizetype> _itemAt;
    int _binds = 0;
    AliveToken _alive;
};

} // namespace tolvik
