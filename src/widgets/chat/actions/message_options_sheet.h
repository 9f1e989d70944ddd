#pragma once

#include "models/chat/messages/chat_message.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace tolvik {

class LayerController;
class PanelRoute;

// What the options sheet does with one message. Reply, select, pin, star and
// the deletes are the room's own: their rows show even when the hook is absent
// (the row then only closes the sheet). Every other hook is an action another
// part of the app offers; while it is absent its row is left out.
struct MessageOptionsActions
{
    using OnMessage = std::function<void(const ChatMessage&)>;
    OnMessage reply;
    OnMessage toggleSelection;
    OnMessage edit;
    OnMessage pin;
    OnMessage unpin;
    OnMessage star;
    OnMessage unstar;
    OnMessage info;
    OnMessage deleteForEveryone;
    OnMessage deleteForMe;
    std::function<void(const ChatMessage&, const QString& emoji)> react;
    // The clipboard when absent.
    std::function<void(const QString& text)> copyText;

    // The emojis of the reaction bar; no bar without it.
    std::function<QStringList()> reactionEmojis;
    // Opens or starts the message's thread; set only where the message can have one.
    OnMessage replyInThread;
    OnMessage forward;
    // Shown only when `canShare` (when given) agrees.
    std::function<bool(const ChatMessage&)> canShare;
    OnMessage share;
    std::function<bool(const ChatMessage&)> canSendExternally;
    OnMessage sendExternally;
    // The picture or video of a media message with an address.
    OnMessage saveToDownloads;
    OnMessage openFullscreen;

    // Further actions the hover bar and its menu offer; absent ones are left out.
    OnMessage askWendo;
    OnMessage moveToThread;
    OnMessage removeFromThread;
    // The file of savable media, saved to the device.
    OnMessage saveToDevice;
    using OnMessages = std::function<void(const QList<ChatMessage>&)>;
    OnMessages forwardMessages;
    OnMessages downloadAlbum;
    OnMessages shareAlbum;
    std::function<void(const QList<ChatMessage>&, bool star)> starAlbum;
    OnMessages deleteAlbumForEveryone;
};

// One opening of the sheet.
struct MessageOptionsRequest
{
    ChatMessage message;
    bool own = false;
    bool starred = false;
    bool inEmbedRoom = false;
    // The viewer cannot post in the room.
    bool readOnlyRoom = false;
    bool isLastInList = false;
    // The pointer where the sheet was asked for, in global coordinates.
    QPoint anchorGlobal;
    MessageOptionsActions actions;
};

// One row of the sheet, in order.
struct MessageOptionRow
{
    QString label;
    bool destructive = false;
    // The sheet closes before the action runs (else after it).
    bool closesFirst = false;
    std::function<void()> run;
};

// The action rows (the reaction bar aside), in the sheet's order.
QList<MessageOptionRow> messageOptionRows(const MessageOptionsRequest& request);
// Whether the reaction bar heads the sheet.
bool messageOptionsShowsReactionBar(const MessageOptionsRequest& request);
// The delete sheet's choices: "Delete for everyone" (own messages) and "Delete for me".
QList<MessageOptionRow> deleteMessageRows(const MessageOptionsRequest& request);

// Where the sheet stands in its window.
struct MessageOptionsGeometry
{
    QSize window;
    double topInset = 0;     // the window's top safe area
    double sidebarWidth = 0; // the primary sidebar's current width
    double anchorY = 0;      // the pointer, in window coordinates
    bool own = false;
    bool isLastInList = false;
    // The card's height when known: the card is then kept inside the window.
    double cardHeight = 0;
};

inline constexpr double kMessageOptionsWidth = 220;
// The card keeps this far from the window's top (past the safe area) and bottom.
inline constexpr double kMessageOptionsEdgeGap = 10;

// The sheet's top-left corner: own messages at the right, others past the
// sidebar; above the pointer on the last row or near the window's bottom,
// never above the safe area plus 10. A window too narrow for the usual range
// keeps the sheet 16 from the left, or at 0 when even that does not fit. With
// the card's height known, a card that would run past the window's bottom is
// lifted to end 10 above it.
QPointF messageOptionsOrigin(const MessageOptionsGeometry& geometry);
// The tallest card the window holds; taller rows scroll inside it.
double messageOptionsMaxHeight(QSize window, double topInset = 0);

// The floating sheet over the whole window: a light dimming layer that closes
// it on a press, and the card of rows. It closes itself on any row. The rows
// take the keyboard: Up and Down move between them, Enter runs one, Escape
// closes the sheet and gives the focus back.
class MessageOptionsSheet : public QWidget
{
    Q_OBJECT

public:
    // Opens over the window of `context` (in its overlay's sheets layer);
    // nullptr when the window has no overlay or the message offers no actions.
    static MessageOptionsSheet* open(QWidget* context, MessageOptionsRequest request, double sidebarWidth = 0);

    const QString& messageId() const { return _request.message.id; }
    QWidget* card() const { return _card; }
    // The action rows, in order.
    QList<QWidget*> rows() const;
    // The delete sheet the "Delete" row opens (absent until then).
    static PanelRoute* openDeleteSheet(QWidget* context, const MessageOptionsRequest& request);

    void close();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MessageOptionsSheet(MessageOptionsRequest request, double sidebarWidth);
    void build();
    void place();
    void stepFocus(int step);

    MessageOptionsRequest _request;
    double _sidebarWidth = 0;
    QWidget* _card = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _rowsColumn = nullptr;
    QList<QPointer<QWidget>> _rows;
    QPointer<QWidget> _previousFocus;
    QPointer<QWidget> _context;
    QPointer<LayerController> _layers;
    bool _closing = false;
};

} // namespace tolvik
