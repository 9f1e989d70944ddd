#include "widgets/chat/actions/message_hover_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/glass_theme.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_handoff_rules.h"
#include "utils/format/chat_time_format.h"
#include "widgets/chat/actions/reaction_controls.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolTip>

#include <algorithm>

namespace tolvik {
namespace {

constexpr char32_t kHoverGlyphMoreReactions = 0xE164; // face-slightly-smiling
constexpr char32_t kHoverGlyphReply = 0xE22A;         // reply
constexpr char32_t kHoverGlyphThread = 0xE116;        // message-circle
constexpr char32_t kHoverGlyphForward = 0xE229;       // forward
constexpr char32_t kHoverGlyphWendo = 0xE412;         // sparkles
constexpr char32_t kHoverGlyphEdit = 0xE1F9;          // pencil
constexpr char32_t kHoverGlyphMore = 0xE0B6;          // ellipsis
constexpr char32_t kHoverGlyphSend = 0xE152;          // send
constexpr char32_t kHoverGlyphSelect = 0xE16A;        // check-square
constexpr char32_t kHoverGlyphMove = 0xE334;          // folder-input
constexpr char32_t kHoverGlyphRemove = 0xE084;        // circle-x
constexpr char32_t kHoverGlyphCopy = 0xE09E;          // copy
constexpr char32_t kHoverGlyphShare = 0xE156;         // share-2
constexpr char32_t kHoverGlyphDownload = 0xE0B2;      // download
constexpr char32_t kHoverGlyphStar = 0xE176;          // star
constexpr char32_t kHoverGlyphUnstar = 0xE2B0;        // star-off
constexpr char32_t kHoverGlyphPin = 0xE259;           // pin
constexpr char32_t kHoverGlyphUnpin = 0xE2B6;         // pin-off
constexpr char32_t kHoverGlyphInfo = 0xE0F9;          // info
constexpr char32_t kHoverGlyphDelete = 0xE18D;        // trash-2

constexpr int kHoverBarGap = 2;
constexpr int kHoverBarPadding = 2;
constexpr int kHoverBarShadowRoom = MessageHoverBar::kShadowRoom;

bool hoverIsSystemOrCall(const ChatMessage& m)
{
    return m.messageType == MessageType::system || m.messageType == MessageType::call;
}

bool hoverIsPrivate(const ChatMessage& m)
{
    return m.audience == QLatin1String("private");
}

std::function<void()> hoverCall(const MessageOptionsActions::OnMessage& hook, const ChatMessage& m)
{
    return [hook, m] {
        if (hook)
            hook(m);
    };
}

std::function<void()> hoverCallAll(const MessageOptionsActions::OnMessages& hook, const QList<ChatMessage>& album)
{
    return [hook, album] {
        if (hook)
            hook(album);
    };
}

// A hover menu row, with the alpha tag at its end when asked.
class HoverMenuRow : public MenuRow
{
public:
    HoverMenuRow(const MessageHoverMenuItem& item, QWidget* parent = nullptr) : MenuRow(item.label, parent)
    {
        setObjectName(QStringLiteral("message_hover_menu:") + item.label);
        if (item.icon)
            setLeading(MenuMark::ofGlyph(item.icon, 16));
        setDestructive(item.destructive);
        if (item.alphaTag) {
            _tag = new AlphaTag(true, this);
            _tag->setAttribute(Qt::WA_TransparentForMouseEvents);
            const int room = _tag->sizeHint().width();
            setTrailing(MenuMark::ofPainter(room, [](QPainter&, const QRectF&, const QColor&) {}));
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        MenuRow::resizeEvent(event);
        if (_tag) {
            const QSize hint = _tag->sizeHint();
            _tag->setGeometry(width() - hint.width() - 12, (height() - hint.height()) / 2, hint.width(),
                              hint.height());
        }
    }

private:
    AlphaTag* _tag = nullptr;
};

} // namespace

bool hoverSubjectIsAlbum(const MessageHoverSubject& subject)
{
    return subject.album.size() > 1;
}

bool hoverSubjectCanEdit(const MessageHoverSubject& subject)
{
    const MessageOptionsRequest& r = subject.request;
    return r.own && r.message.messageType == MessageType::text && bool(r.actions.edit);
}

QList<MessageHoverMenuItem> messageHoverMenuRows(const MessageHoverSubject& subject)
{
    const MessageOptionsRequest& r = subject.request;
    const ChatMessage& m = r.message;
    const MessageOptionsActions& a = r.actions;
    const bool plain = !hoverIsSystemOrCall(m);
    const bool priv = hoverIsPrivate(m);
    QList<MessageHoverMenuItem> rows;
    auto add = [&rows](char32_t icon, const char* label, std::function<void()> run, bool destructive = false,
                       bool alpha = false) {
        rows.append({icon, QString::fromUtf8(label), destructive, alpha, std::move(run)});
    };
    if (plain && !r.readOnlyRoom && a.sendExternally && (!a.canSendExternally || a.canSendExternally(m)))
        add(kHoverGlyphSend, "Send externally", hoverCall(a.sendExternally, m));
    if (plain && a.toggleSelection && !subject.selectionMode)
        add(kHoverGlyphSelect, "Select", hoverCall(a.toggleSelection, m));
    if (plain && !priv && a.moveToThread)
        add(kHoverGlyphMove, "Move to thread\u2026", hoverCall(a.moveToThread, m), false, true);
    if (plain && !priv && a.removeFromThread)
        add(kHoverGlyphRemove, "Remove from this thread", hoverCall(a.removeFromThread, m), false, true);
    if (plain) {
        const QString text = m.content;
        auto copy = a.copyText;
        add(kHoverGlyphCopy, "Copy text", [copy, text] {
            if (copy)
                copy(text);
            else if (QClipboard* board = QGuiApplication::clipboard())
                board->setText(text);
        });
    }
    // Private messages and embed rooms never share, whatever the share rules say.
    if (plain && a.share && !priv && !r.inEmbedRoom && (!a.canShare || a.canShare(m)))
        add(kHoverGlyphShare, "Share", hoverCall(a.share, m));
    if (plain && a.saveToDevice && isSavableMedia(m))
        add(kHoverGlyphDownload, "Download", hoverCall(a.saveToDevice, m));
    if (a.star && a.unstar) {
        if (r.starred)
            add(kHoverGlyphUnstar, "Unstar", hoverCall(a.unstar, m));
        else
            add(kHoverGlyphStar, "Star", hoverCall(a.star, m));
    }
    if (!r.readOnlyRoom && !priv && a.pin && a.unpin) {
        if (m.isPinned)
            add(kHoverGlyphUnpin, "Unpin", hoverCall(a.unpin, m));
        else
            add(kHoverGlyphPin, "Pin", hoverCall(a.pin, m));
    }
    if (r.own && a.info)
        add(kHoverGlyphInfo, "Info", hoverCall(a.info, m));
    // The menu deletes at once; the room screen confirms a delete for everyone.
    if (r.own && a.deleteForEveryone)
        add(kHoverGlyphDelete, "Delete for everyone", hoverCall(a.deleteForEveryone, m), true);
    if (plain && a.deleteForMe)
        add(kHoverGlyphDelete, "Delete for me", hoverCall(a.deleteForMe, m), true);
    return rows;
}

QList<MessageHoverMenuItem> messageHoverAlbumMenuRows(const MessageHoverSubject& subject)
{
    const MessageOptionsRequest& r = subject.request;
    const MessageOptionsActions& a = r.actions;
    const QList<ChatMessage>& album = subject.album;
    QList<MessageHoverMenuItem> rows;
    auto add = [&rows](char32_t icon, const char* label, std::function<void()> run, bool destructive = false) {
        rows.append({icon, QString::fromUtf8(label), destructive, false, std::move(run)});
    };
    if (a.downloadAlbum)
        add(kHoverGlyphDownload, "Download all", hoverCallAll(a.downloadAlbum, album));
    if (forwardKindOf(r.message, r.inEmbedRoom, true, bool(a.forward), bool(a.forwardMessages)) == ForwardKind::album)
        add(kHoverGlyphForward, "Forward all", hoverCallAll(a.forwardMessages, album));
    const bool anyFile = std::any_of(album.cbegin(), album.cend(), [](const ChatMessage& item) {
        return item.fileUrl && !item.fileUrl->isEmpty();
    });
    if (a.shareAlbum && !hoverIsPrivate(r.message) && !r.inEmbedRoom && anyFile)
        add(kHoverGlyphShare, "Share all", hoverCallAll(a.shareAlbum, album));
    if (a.starAlbum) {
        const bool star = !r.starred;
        auto starAlbum = a.starAlbum;
        add(star ? kHoverGlyphStar : kHoverGlyphUnstar, star ? "Star all" : "Unstar all",
            [starAlbum, album, star] { starAlbum(album, star); });
    }
    if (r.own && a.deleteAlbumForEveryone)
        add(kHoverGlyphDelete, "Delete all", hoverCallAll(a.deleteAlbumForEveryone, album), true);
    return rows;
}

MessageHoverBarInputs messageHoverBarInputs(const MessageHoverSubject& subject)
{
    const MessageOptionsRequest& r = subject.request;
    const ChatMessage& m = r.message;
    const MessageOptionsActions& a = r.actions;
    const bool album = hoverSubjectIsAlbum(subject);
    MessageHoverBarInputs in;
    // Embed rooms show reactions read-only.
    in.reactOffered = a.react && !r.inEmbedRoom;
    if (subject.viewerId) {
        for (auto it = m.reactions.cbegin(); it != m.reactions.cend(); ++it)
            if (it.value().contains(*subject.viewerId))
                in.myReactions.insert(it.key());
    }
    in.startThreadOffered = !album && a.replyInThread;
    in.forwardOffered = forwardKindOf(m, r.inEmbedRoom, album, bool(a.forward), bool(a.forwardMessages)) != ForwardKind::none;
    in.forwardLabel = album ? QStringLiteral("Forward all") : QStringLiteral("Forward");
    in.askWendoOffered = !album && !r.inEmbedRoom && a.askWendo;
    in.editOffered = !album && hoverSubjectCanEdit(subject);
    in.menuRows = [subject, album] {
        return album ? messageHoverAlbumMenuRows(subject) : messageHoverMenuRows(subject);
    };
    return in;
}

MessageHoverBar* makeMessageHoverBar(const MessageHoverSubject& subject, QPointer<QWidget> context, double columnWidth,
                                     QWidget* parent)
{
    const MessageOptionsRequest& r = subject.request;
    const ChatMessage& m = r.message;
    const MessageOptionsActions& a = r.actions;
    const bool album = hoverSubjectIsAlbum(subject);
    auto* bar = new MessageHoverBar(messageHoverBarInputs(subject), columnWidth, parent);
    // Each action is copied into its connection: a tap may end the bar, and with it its row.
    if (auto react = a.react) {
        QObject::connect(bar, &MessageHoverBar::reacted, bar, [react, m](const QString& emoji) { react(m, emoji); });
        QObject::connect(bar, &MessageHoverBar::moreReactionsRequested, bar, [react, m, context] {
            if (context)
                showFullReactionPicker(context, [react, m](const QString& emoji) { react(m, emoji); });
        });
    }
    QObject::connect(bar, &MessageHoverBar::replyRequested, bar, hoverCall(a.reply, m));
    QObject::connect(bar, &MessageHoverBar::startThreadRequested, bar, hoverCall(a.replyInThread, m));
    if (forwardKindOf(m, r.inEmbedRoom, album, bool(a.forward), bool(a.forwardMessages)) == ForwardKind::album)
        QObject::connect(bar, &MessageHoverBar::forwardRequested, bar, hoverCallAll(a.forwardMessages, subject.album));
    else
        QObject::connect(bar, &MessageHoverBar::forwardRequested, bar, hoverCall(a.forward, m));
    QObject::connect(bar, &MessageHoverBar::askWendoRequested, bar, hoverCall(a.askWendo, m));
    QObject::connect(bar, &MessageHoverBar::editRequested, bar, hoverCall(a.edit, m));
    return bar;
}

QString messageHoverTimeText(Instant createdAt)
{
    static const QRegularExpression suffix(QStringLiteral("\\s?[AP]M$"), QRegularExpression::CaseInsensitiveOption);
    return messageTimeOfDay(createdAt).remove(suffix);
}

HoverBarButton::HoverBarButton(const QString& label, char32_t icon, const QString& emoji, bool selected,
                               QWidget* parent)
    : QWidget(parent), _label(label), _icon(icon), _emoji(emoji), _selected(selected)
{
    setObjectName(QStringLiteral("message_hover_button:") + label);
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setToolTip(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    _fade.setDuration(currentTokens().motion.fastMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    connect(&_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void HoverBarButton::tap()
{
    Q_EMIT tapped();
}

void HoverBarButton::enterEvent(QEnterEvent*)
{
    _hovered = true;
    _fade.setDirection(QAbstractAnimation::Forward);
    if (_fade.state() != QAbstractAnimation::Running)
        _fade.start();
    update();
}

void HoverBarButton::leaveEvent(QEvent*)
{
    _hovered = false;
    // The tooltip goes as soon as the pointer leaves.
    QToolTip::hideText();
    _fade.setDirection(QAbstractAnimation::Backward);
    if (_fade.state() != QAbstractAnimation::Running)
        _fade.start();
    update();
}

void HoverBarButton::mousePressEvent(QMouseEvent* event)
{
    // The row under the bar must not see it: a held press there opens the row's sheet.
    event->accept();
}

void HoverBarButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void HoverBarButton::paintEvent(QPaintEvent*)
{
    const AppTokens t = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = t.radii.medium;
    const double hot = _fade.state() == QAbstractAnimation::Running ? _fade.currentValue().toDouble()
                                                                     : (_hovered ? 1.0 : 0.0);
    if (_selected) {
        QColor fill = t.color(ColorRole::Accent);
        fill.setAlphaF(0.2);
        QColor border = t.color(ColorRole::Accent);
        border.setAlphaF(0.3);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
    } else if (hot > 0) {
        QColor fill = t.ink(InkStep::ink10);
        fill.setAlphaF(fill.alphaF() * hot);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
    }
    if (!_emoji.isEmpty()) {
        QFont f = t.bodyFont;
        p.setFont(f);
        p.setPen(t.color(ColorRole::TextPrimary));
        p.drawText(rect(), Qt::AlignCenter, _emoji);
    } else {
        paintAppGlyph(p, QRectF(rect()), _icon, 14, t.ink(_hovered ? InkStep::ink70 : InkStep::ink40));
    }
}

MessageHoverBar::MessageHoverBar(MessageHoverBarInputs inputs, double columnWidth, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("message_hover_bar"));
    auto* row = new QHBoxLayout(this);
    const int margin = kHoverBarShadowRoom + kHoverBarPadding;
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(kHoverBarGap);
    // A button's tap is sent as the bar's signal; nothing of the bar is read after it.
    auto add = [this, row](const QString& label, char32_t icon, auto signal, const QString& emoji = {},
                           bool selected = false) {
        auto* button = new HoverBarButton(label, icon, emoji, selected, this);
        connect(button, &HoverBarButton::tapped, this, [this, signal] { Q_EMIT(this->*signal)(); });
        row->addWidget(button);
        return button;
    };
    if (_in.reactOffered) {
        for (const QString& emoji : {QStringLiteral("👍"), kHoverBarHeart, QStringLiteral("🙌")}) {
            auto* button = new HoverBarButton(emoji, 0, emoji, _in.myReactions.contains(emoji), this);
            connect(button, &HoverBarButton::tapped, this, [this, emoji] { Q_EMIT reacted(emoji); });
            row->addWidget(button);
        }
        add(QStringLiteral("More reactions"), kHoverGlyphMoreReactions, &MessageHoverBar::moreReactionsRequested);
    }
    if (_in.reactOffered && columnWidth >= kDividerMinColumn) {
        _divider = new QWidget(this);
        _divider->setObjectName(QStringLiteral("message_hover_bar_divider"));
        _divider->setFixedSize(1, 16);
        _divider->setAutoFillBackground(true);
        QPalette pal = _divider->palette();
        pal.setColor(QPalette::Window, currentTokens().ink(InkStep::ink10));
        _divider->setPalette(pal);
        row->addSpacing(2);
        row->addWidget(_divider, 0, Qt::AlignVCenter);
        row->addSpacing(2);
    }
    add(QStringLiteral("Reply"), kHoverGlyphReply, &MessageHoverBar::replyRequested);
    if (_in.startThreadOffered)
        add(QStringLiteral("Start thread"), kHoverGlyphThread, &MessageHoverBar::startThreadRequested);
    if (_in.forwardOffered)
        add(_in.forwardLabel, kHoverGlyphForward, &MessageHoverBar::forwardRequested);
    if (_in.askWendoOffered)
        add(QStringLiteral("Ask Wendo about this"), kHoverGlyphWendo, &MessageHoverBar::askWendoRequested);
    if (_in.editOffered)
        add(QStringLiteral("Edit"), kHoverGlyphEdit, &MessageHoverBar::editRequested);

    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = kMenuWidth;
    options.sheetHeight = MenuSheetHeight::open;
    QPointer<MessageHoverBar> self(this);
    options.onOpenChanged = [self](bool open) {
        if (self)
            Q_EMIT self->menuOpenChanged(open);
    };
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            AnchoredMenuController* menu = &controller;
            auto* more = new HoverBarButton(QStringLiteral("More"), kHoverGlyphMore, {}, false, this);
            connect(more, &HoverBarButton::tapped, more, [menu] { menu->toggle(); });
            return more;
        },
        [this](AnchoredMenuController& controller) { return menuWidgets(controller); }, options, this);
    _menu->setObjectName(QStringLiteral("message_hover_menu"));
    row->addWidget(_menu);
    adjustSize();
    setFixedSize(sizeHint());
}

QList<QWidget*> MessageHoverBar::menuWidgets(AnchoredMenuController& controller)
{
    QList<QWidget*> widgets;
    if (!_in.menuRows)
        return widgets;
    AnchoredMenuController* menu = &controller;
    for (const MessageHoverMenuItem& item : _in.menuRows()) {
        auto* row = new HoverMenuRow(item);
        std::function<void()> run = item.run;
        connect(row, &AppInteraction::tapped, row, [menu, run] {
            // The menu (and with it this row, and maybe the bar) goes first; the action runs after.
            const std::function<void()> action = run;
            menu->close();
            if (action)
                action();
        });
        widgets.append(row);
    }
    return widgets;
}

QList<HoverBarButton*> MessageHoverBar::buttons() const
{
    return findChildren<HoverBarButton*>();
}

HoverBarButton* MessageHoverBar::button(const QString& label) const
{
    for (HoverBarButton* b : buttons())
        if (b->label() == label)
            return b;
    return nullptr;
}

void MessageHoverBar::mousePressEvent(QMouseEvent* event)
{
    // A press between the buttons stays on the bar as well.
    event->accept();
}

void MessageHoverBar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    Q_EMIT pointerLeft();
}

void MessageHoverBar::paintEvent(QPaintEvent*)
{
    const AppTokens t = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kHoverBarShadowRoom, kHoverBarShadowRoom, -kHoverBarShadowRoom,
                                               -kHoverBarShadowRoom);
    const double radius = t.radii.medium;
    paintBoxShadows(p, box, radius, AppShadows::lg(), 3);
    p.setPen(QPen(t.ink(InkStep::ink10), 1));
    p.setBrush(t.color(ColorRole::RaisedSurface));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace tolvik
