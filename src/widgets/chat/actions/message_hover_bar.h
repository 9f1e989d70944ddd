#pragma once

#include "models/chat/messages/chat_message.h"
#include "utils/time/instant.h"
#include "widgets/chat/actions/message_options_sheet.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class AnchoredMenuController;

// The bar's quick heart is U+2764 alone: a reaction key of its own, apart
// from the heart with the variation selector of the emoji bar and pickers.
inline const QString kHoverBarHeart = QString(QChar(0x2764));

// One row of the hover menu.
struct MessageHoverMenuItem
{
    char32_t icon = 0;
    QString label;
    bool destructive = false;
    // Features still on the alpha channel carry the alpha tag.
    bool alphaTag = false;
    std::function<void()> run;
};

// What the hover bar shows; a button not offered is left out. "Reply" is always shown.
struct MessageHoverBarInputs
{
    // The quick reactions and "More reactions".
    bool reactOffered = false;
    QSet<QString> myReactions;
    bool startThreadOffered = false;
    bool forwardOffered = false;
    QString forwardLabel = QStringLiteral("Forward");
    bool askWendoOffered = false;
    bool editOffered = false;
    // The rows of the "More" menu, built when it opens.
    std::function<QList<MessageHoverMenuItem>()> menuRows;
};

// The message a row's hover overlays act on, with the room's actions for it.
struct MessageHoverSubject
{
    MessageOptionsRequest request;
    // The album the row heads (two or more messages), else empty or one.
    QList<ChatMessage> album;
    std::optional<QString> viewerId;
    bool selectionMode = false;
};

bool hoverSubjectIsAlbum(const MessageHoverSubject& subject);
// An own text message the room lets its author edit (never system or call rows).
bool hoverSubjectCanEdit(const MessageHoverSubject& subject);
// The menu of a single message, in order.
QList<MessageHoverMenuItem> messageHoverMenuRows(const MessageHoverSubject& subject);
// The menu of an album: album-wide actions only.
QList<MessageHoverMenuItem> messageHoverAlbumMenuRows(const MessageHoverSubject& subject);
// What the bar of a row offers.
MessageHoverBarInputs messageHoverBarInputs(const MessageHoverSubject& subject);
class MessageHoverBar;
// The bar of a row with its buttons running the subject's actions; `context` hosts the full reaction picker.
MessageHoverBar* makeMessageHoverBar(const MessageHoverSubject& subject, QPointer<QWidget> context, double columnWidth,
                                     QWidget* parent);
// The time of day shown in the gutter: "9:41 PM" reads "9:41".
QString messageHoverTimeText(Instant createdAt);

// One 24-point button of the bar: an emoji or an icon, its label as tooltip.
class HoverBarButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSize = 24;

    HoverBarButton(const QString& label, char32_t icon, const QString& emoji, bool selected, QWidget* parent = nullptr);

    const QString& label() const { return _label; }
    const QString& emoji() const { return _emoji; }
    bool isSelected() const { return _selected; }
    bool isHovered() const { return _hovered; }
    // As a click does.
    void tap();

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _label;
    char32_t _icon;
    QString _emoji;
    bool _selected;
    bool _hovered = false;
    QVariantAnimation _fade;
};

// The small tool bar at a hovered row's top right: quick reactions, Reply,
// the most used actions and "More", which opens the hover menu below it.
class MessageHoverBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMenuWidth = 224;
    static constexpr double kDividerMinColumn = 448;
    // Room around the bar's box for its shadow.
    static constexpr int kShadowRoom = 4;

    // `columnWidth`: the chat column the row sits in (the divider needs room).
    MessageHoverBar(MessageHoverBarInputs inputs, double columnWidth, QWidget* parent = nullptr);

    QList<HoverBarButton*> buttons() const;
    // The button with this label (its tooltip), or nullptr.
    HoverBarButton* button(const QString& label) const;
    bool showsDivider() const { return _divider != nullptr; }
    AnchoredMenu* menu() const { return _menu; }

Q_SIGNALS:
    // The pointer left the bar (it may be back on its row).
    void pointerLeft();
    // The buttons, each sent only where offered (a tap may end the bar).
    void reacted(const QString& emoji);
    void moreReactionsRequested();
    void replyRequested();
    void startThreadRequested();
    void forwardRequested();
    void askWendoRequested();
    void editRequested();
    // The "More" menu opened or closed.
    void menuOpenChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QList<QWidget*> menuWidgets(AnchoredMenuController& controller);

    MessageHoverBarInputs _in;
    QWidget* _divider = nullptr;
    AnchoredMenu* _menu = nullptr;
};

} // namespace tolvik
