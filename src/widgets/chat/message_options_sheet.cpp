#include "widgets/chat/message_options_sheet.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tolvik {
namespace {

constexpr double kOptionsSheetRightGap = 16;
constexpr double kOptionsSheetSidebarGap = 48;
constexpr double kOptionsSheetUpwardHeight = 350;
constexpr double kOptionsSheetPointerGap = 10;
constexpr double kOptionsSheetBottomReserve = 100;

bool optionsSheetIsPrivate(const ChatMessage& m)
{
    return m.audience == QLatin1String("private");
}

bool optionsSheetHasMediaAddress(const ChatMessage& m)
{
    return (m.messageType == MessageType::image || m.messageType == MessageType::video) && m.fileUrl
        && !m.fileUrl->isEmpty();
}

// Runs `hook` with the message when it is given.
std::function<void()> optionsSheetCall(const MessageOptionsActions::OnMessage& hook, const ChatMessage& m)
{
    return [hook, m] {
        if (hook)
            hook(m);
    };
}

// One label-only row of the sheet.
class MessageOptionTile : public QWidget
{
public:
    MessageOptionTile(const QString& label, bool destructive, QWidget* parent)
        : QWidget(parent), _label(label), _destructive(destructive)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(label);
        setFixedHeight(40);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens t = currentTokens();
        QPainter p(this);
        if (underMouse())
            p.fillRect(rect(), t.ink(InkStep::ink05));
        QFont f = t.bodyFont;
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(_destructive ? t.colors.destructive : t.color(ColorRole::TextPrimary));
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    QString _label;
    bool _destructive;
};

// The emoji at the head of the sheet.
class MessageOptionEmoji : public QWidget
{
public:
    MessageOptionEmoji(const QString& emoji, QWidget* parent) : QWidget(parent), _emoji(emoji)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(emoji);
        setFixedSize(28, 32);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.ink(InkStep::ink08));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        QFont f = t.bodyFont;
        f.setPixelSize(18);
        p.setFont(f);
        p.setPen(t.color(ColorRole::TextPrimary));
        p.drawText(rect(), Qt::AlignCenter, _emoji);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    QString _emoji;
};

QWidget* optionsSheetDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, currentTokens().color(ColorRole::Border));
    line->setPalette(pal);
    return line;
}

// The raised card that holds the rows.
class MessageOptionsCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.separator, 1));
        p.setBrush(t.colors.popover);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

bool messageOptionsShowsReactionBar(const MessageOptionsRequest& request)
{
    return !request.inEmbedRoom && request.actions.reactionEmojis != nullptr;
}

QList<MessageOptionRow> messageOptionRows(const MessageOptionsRequest& request)
{
    const ChatMessage& m = request.message;
    const MessageOptionsActions& a = request.actions;
    QList<MessageOptionRow> rows;
    auto add = [&rows](const char* label, std::function<void()> run, bool closesFirst = false,
                       bool destructive = false) {
        rows.append({QString::fromUtf8(label), destructive, closesFirst, std::move(run)});
    };
    add("Reply", optionsSheetCall(a.reply, m));
    if (a.replyInThread)
        add("Reply in thread", optionsSheetCall(a.replyInThread, m), true);
    add("Select messages", optionsSheetCall(a.toggleSelection, m));
    if (!request.inEmbedRoom && a.forward)
        add("Forward", optionsSheetCall(a.forward, m));
    const QString text = m.content;
    auto copy = a.copyText;
    add("Copy", [copy, text] {
        if (copy)
            copy(text);
        else if (QClipboard* board = QGuiApplication::clipboard())
            board->setText(text);
    });
    // Private messages and embed rooms never share, whatever the share rules say.
    if (a.share && !request.inEmbedRoom && !optionsSheetIsPrivate(m) && (!a.canShare || a.canShare(m)))
        add("Share", optionsSheetCall(a.share, m));
    if (request.own)
        add("Edit", optionsSheetCall(a.edit, m));
    if (a.sendExternally && (!a.canSendExternally || a.canSendExternally(m)))
        add("Send externally", optionsSheetCall(a.sendExternally, m), true);
    if (!optionsSheetIsPrivate(m)) {
        if (m.isPinned)
            add("Unpin", optionsSheetCall(a.unpin, m));
        else
            add("Pin", optionsSheetCall(a.pin, m));
    }
    if (request.starred)
        add("Unstar", optionsSheetCall(a.unstar, m));
    else
        add("Star", optionsSheetCall(a.star, m));
    if (request.own && a.info)
        add("Info", optionsSheetCall(a.info, m));
    if (optionsSheetHasMediaAddress(m)) {
        if (a.saveToDownloads)
            add("Save to Downloads", optionsSheetCall(a.saveToDownloads, m));
        if (a.openFullscreen)
            add("Open in fullscreen", optionsSheetCall(a.openFullscreen, m));
    }
    // The delete sheet is opened by the sheet itself (it needs a window).
    add("Delete", {}, true, true);
    return rows;
}

QList<MessageOptionRow> deleteMessageRows(const MessageOptionsRequest& request)
{
    const ChatMessage& m = request.message;
    QList<MessageOptionRow> rows;
    if (request.own && request.actions.deleteForEveryone)
        rows.append({QStringLiteral("Delete for everyone"), true, true,
                     optionsSheetCall(request.actions.deleteForEveryone, m)});
    if (request.actions.deleteForMe)
        rows.append({QStringLiteral("Delete for me"), true, true, optionsSheetCall(request.actions.deleteForMe, m)});
    return rows;
}

QPointF messageOptionsOrigin(const MessageOptionsGeometry& g)
{
    const double w = g.window.width();
    const double h = g.window.height();
    const double right = w - kMessageOptionsWidth - kOptionsSheetRightGap;
    double left = 0;
    if (right < kOptionsSheetRightGap) {
        // Too narrow for the usual range: keep the card inside the window.
        left = w >= kMessageOptionsWidth + kOptionsSheetRightGap ? kOptionsSheetRightGap : 0;
    } else if (g.own) {
        left = right;
    } else {
        left = std::clamp(g.sidebarWidth + kOptionsSheetSidebarGap, kOptionsSheetRightGap, right);
    }
    const bool upwards = g.isLastInList || h - g.anchorY - kOptionsSheetBottomReserve < kOptionsSheetUpwardHeight;
    double top = upwards ? g.anchorY - kOptionsSheetUpwardHeight - kOptionsSheetPointerGap
                         : g.anchorY + kOptionsSheetPointerGap;
    top = std::max(top, g.topInset + kOptionsSheetPointerGap);
    return {left, top};
}

MessageOptionsSheet::MessageOptionsSheet(MessageOptionsRequest request, double sidebarWidth)
    : _request(std::move(request)), _sidebarWidth(sidebarWidth)
{
    setObjectName(QStringLiteral("messageOptionsSheet"));
    build();
}

MessageOptionsSheet* MessageOptionsSheet::open(QWidget* context, MessageOptionsRequest request, double sidebarWidth)
{
    OverlayHost* host = OverlayHost::forWidget(context);
    if (!host || request.message.isDeleted)
        return nullptr;
    auto* sheet = new MessageOptionsSheet(std::move(request), sidebarWidth);
    OverlayOptions options;
    options.fillWindow = true;
    options.blocksInput = true;
    host->addOverlay(sheet, OverlayLayer::Sheets, options);
    sheet->place();
    return sheet;
}

void MessageOptionsSheet::build()
{
    _card = new MessageOptionsCard(this);
    _card->setObjectName(QStringLiteral("messageOptionsCard"));
    _card->setFixedWidth(int(kMessageOptionsWidth));
    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    QPointer<MessageOptionsSheet> self(this);
    if (messageOptionsShowsReactionBar(_request)) {
        auto* bar = new QWidget(_card);
        bar->setObjectName(QStringLiteral("messageOptionsReactions"));
        auto* line = new QHBoxLayout(bar);
        line->setContentsMargins(8, 0, 8, 8);
        line->setSpacing(0);
        for (const QString& emoji : _request.actions.reactionEmojis()) {
            auto* button = new MessageOptionEmoji(emoji, bar);
            button->onTap = [self, emoji] {
                if (!self)
                    return;
                const MessageOptionsRequest request = self->_request;
                if (request.actions.react)
                    request.actions.react(request.message, emoji);
                if (self)
                    self->close();
            };
            line->addWidget(button);
        }
        line->addStretch(1);
        column->addWidget(bar);
        column->addWidget(optionsSheetDivider(_card));
    }
    const QList<MessageOptionRow> rows = messageOptionRows(_request);
    for (const MessageOptionRow& row : rows) {
        if (row.destructive)
            column->addWidget(optionsSheetDivider(_card));
        auto* tile = new MessageOptionTile(row.label, row.destructive, _card);
        tile->setObjectName(QStringLiteral("messageOption:") + row.label);
        const bool isDelete = row.label == QLatin1String("Delete");
        tile->onTap = [self, row, isDelete] {
            if (!self)
                return;
            // The sheet goes away with its tile: keep what the action needs first.
            const MessageOptionsRequest request = self->_request;
            QPointer<QWidget> window = self->window();
            if (row.closesFirst)
                self->close();
            if (isDelete) {
                if (window)
                    openDeleteSheet(window, request);
            } else if (row.run) {
                row.run();
            }
            if (!row.closesFirst && self)
                self->close();
        };
        column->addWidget(tile);
    }
    _card->adjustSize();
}

void MessageOptionsSheet::place()
{
    if (!_card)
        return;
    MessageOptionsGeometry g;
    g.window = size();
    g.sidebarWidth = _sidebarWidth;
    g.anchorY = mapFromGlobal(_request.anchorGlobal).y();
    g.own = _request.own;
    g.isLastInList = _request.isLastInList;
    _card->move(messageOptionsOrigin(g).toPoint());
    _card->raise();
}

void MessageOptionsSheet::close()
{
    if (_closing)
        return;
    _closing = true;
    hide();
    Q_EMIT closed();
    deleteLater();
}

void MessageOptionsSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppTokens::blackAlpha(0.12));
}

void MessageOptionsSheet::mousePressEvent(QMouseEvent* event)
{
    if (_card && _card->geometry().contains(event->position().toPoint()))
        return;
    close();
}

void MessageOptionsSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

PanelRoute* MessageOptionsSheet::openDeleteSheet(QWidget* context, const MessageOptionsRequest& request)
{
    const AppTokens t = currentTokens();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("deleteMessageSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Delete message?"), content);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = t.bodyFont;
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setContentsMargins(16, 4, 16, 8);
    column->addWidget(title);
    // The tiles are made before the route opens, so they reach it through this slot.
    auto guard = std::make_shared<QPointer<PanelRoute>>();
    for (const MessageOptionRow& row : deleteMessageRows(request)) {
        auto* tile = new MessageOptionTile(row.label, true, content);
        tile->setObjectName(QStringLiteral("deleteOption:") + row.label);
        auto run = row.run;
        tile->onTap = [guard, run] {
            if (*guard)
                (*guard)->dismiss();
            if (run)
                run();
        };
        column->addWidget(tile);
    }
    column->addSpacing(8);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    PanelRoute* route = PanelRoute::open(context, content, options);
    *guard = route;
    return route;
}

} // namespace tolvik
