#include "widgets/chat/actions/message_options_sheet.h"

#include "core/theme/apple_typography.h"
#include "widgets/common/clear_scroll_area.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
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
constexpr double kOptionsSheetDeleteWidth = 360;
constexpr char32_t kOptionsSheetDeleteGlyph = 0xE18D; // trash-2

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
        setFocusPolicy(Qt::StrongFocus);
    }
    std::function<void()> onTap;
    // Up (-1) or Down (+1) pressed on the row.
    std::function<void(int)> onStep;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens t = currentTokens();
        QPainter p(this);
        if (hasFocus())
            p.fillRect(rect(), t.ink(InkStep::ink08));
        else if (underMouse())
            p.fillRect(rect(), t.ink(InkStep::ink05));
        QFont f = AppleTypography::role(AppleTypography::regular(), 14).toFont();
        p.setFont(f);
        p.setPen(_destructive ? t.colors.destructive : t.color(ColorRole::TextPrimary));
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && onTap) {
            event->accept();
            onTap();
            return;
        }
        // Taken here: the scroll area around the rows would scroll with them instead.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && onStep) {
            event->accept();
            onStep(key == Qt::Key_Down ? 1 : -1);
            return;
        }
        QWidget::keyPressEvent(event);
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
        QFont f = AppleTypography::role(AppleTypography::regular(), 18).toFont();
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
        else if (QClipboard* board = QApplication::clipboard())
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
    if (g.cardHeight > 0)
        top = std::min(top, h - kMessageOptionsEdgeGap - std::min(g.cardHeight, messageOptionsMaxHeight(g.window, g.topInset)));
    top = std::max(top, g.topInset + kOptionsSheetPointerGap);
    return {left, top};
}

double messageOptionsMaxHeight(QSize window, double topInset)
{
    return std::max(0.0, window.height() - topInset - 2 * kMessageOptionsEdgeGap);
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
    sheet->_previousFocus = QApplication::focusWidget();
    sheet->_context = context;
    OverlayOptions options;
    options.fillWindow = true;
    options.blocksInput = true;
    host->addOverlay(sheet, OverlayLayer::Sheets, options);
    sheet->place();
    // The window's Escape and back close the newest layer: this sheet while it is on top.
    if (LayerController* layers = host->layers()) {
        sheet->_layers = layers;
        layers->registerLayer(sheet, [guard = QPointer<MessageOptionsSheet>(sheet)] {
            if (guard)
                guard->close();
        });
    }
    sheet->setFocusPolicy(Qt::StrongFocus);
    if (!sheet->rows().isEmpty())
        sheet->rows().first()->setFocus(Qt::TabFocusReason);
    else
        sheet->setFocus(Qt::OtherFocusReason);
    return sheet;
}

void MessageOptionsSheet::build()
{
    _card = new MessageOptionsCard(this);
    _card->setObjectName(QStringLiteral("messageOptionsCard"));
    _card->setFixedWidth(int(kMessageOptionsWidth));
    auto* outer = new QVBoxLayout(_card);
    outer->setContentsMargins(0, 8, 0, 8);
    outer->setSpacing(0);
    // A window too short for every row scrolls them inside the card.
    _scroll = makeClearScrollArea(QStringLiteral("messageOptionsScroll"), _card);
    _rowsColumn = new QWidget;
    _rowsColumn->setObjectName(QStringLiteral("messageOptionsRows"));
    _rowsColumn->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(_rowsColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<MessageOptionsSheet> self(this);
    if (messageOptionsShowsReactionBar(_request)) {
        auto* bar = new QWidget(_rowsColumn);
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
        column->addWidget(optionsSheetDivider(_rowsColumn));
    }
    const QList<MessageOptionRow> rows = messageOptionRows(_request);
    for (const MessageOptionRow& row : rows) {
        if (row.destructive)
            column->addWidget(optionsSheetDivider(_rowsColumn));
        auto* tile = new MessageOptionTile(row.label, row.destructive, _rowsColumn);
        tile->setObjectName(QStringLiteral("messageOption:") + row.label);
        const bool isDelete = row.label == QLatin1String("Delete");
        tile->onTap = [self, row, isDelete] {
            if (!self)
                return;
            // The sheet goes away with its tile: keep what the action needs first.
            const MessageOptionsRequest request = self->_request;
            // The delete sheet stands over what opened this one (the room), else the window.
            QPointer<QWidget> where = self->_context ? self->_context.data() : self->window();
            if (row.closesFirst)
                self->close();
            if (isDelete) {
                if (where)
                    openDeleteSheet(where, request);
            } else if (row.run) {
                row.run();
            }
            if (!row.closesFirst && self)
                self->close();
        };
        tile->onStep = [self](int step) {
            if (self)
                self->stepFocus(step);
        };
        column->addWidget(tile);
        _rows.append(tile);
    }
    _scroll->setWidget(_rowsColumn);
    outer->addWidget(_scroll);
}

QList<QWidget*> MessageOptionsSheet::rows() const
{
    QList<QWidget*> shown;
    for (const QPointer<QWidget>& row : _rows)
        if (row)
            shown.append(row);
    return shown;
}

void MessageOptionsSheet::stepFocus(int step)
{
    const QList<QWidget*> all = rows();
    if (all.isEmpty())
        return;
    int index = -1;
    for (int i = 0; i < all.size(); ++i)
        if (all[i]->hasFocus())
            index = i;
    const int next = index < 0 ? (step > 0 ? 0 : int(all.size()) - 1)
                               : std::clamp(index + step, 0, int(all.size()) - 1);
    all[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    _scroll->ensureWidgetVisible(all[next], 0, 0);
}

void MessageOptionsSheet::place()
{
    if (!_card || !_scroll)
        return;
    MessageOptionsGeometry g;
    g.window = size();
    g.sidebarWidth = _sidebarWidth;
    g.anchorY = mapFromGlobal(_request.anchorGlobal).y();
    g.own = _request.own;
    g.isLastInList = _request.isLastInList;
    const QMargins m = _card->layout()->contentsMargins();
    const int natural = _rowsColumn->sizeHint().height() + m.top() + m.bottom();
    const int height = std::min(natural, int(messageOptionsMaxHeight(size(), g.topInset)));
    g.cardHeight = height;
    _card->setFixedHeight(height);
    _card->move(messageOptionsOrigin(g).toPoint());
    _card->raise();
}

void MessageOptionsSheet::close()
{
    if (_closing)
        return;
    _closing = true;
    if (_layers)
        _layers->unregister(this);
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus && _previousFocus && _previousFocus->isVisible())
        _previousFocus->setFocus(Qt::OtherFocusReason);
    Q_EMIT closed();
    deleteLater();
}

void MessageOptionsSheet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        close();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        event->accept();
        stepFocus(event->key() == Qt::Key_Down ? 1 : -1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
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
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("deleteMessageSheet"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    // The rows are made before the route opens, so they reach it through this slot.
    auto guard = std::make_shared<QPointer<PanelRoute>>();
    for (const MessageOptionRow& row : deleteMessageRows(request)) {
        auto* tile = new MenuRow(row.label, body);
        tile->setObjectName(QStringLiteral("deleteOption:") + row.label);
        tile->setLeading(MenuMark::ofGlyph(kOptionsSheetDeleteGlyph));
        tile->setDestructive(true);
        auto run = row.run;
        QObject::connect(tile, &AppInteraction::tapped, tile, [guard, run] {
            if (*guard)
                (*guard)->dismiss();
            if (run)
                run();
        });
        column->addWidget(tile);
    }
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Delete message?")), body, {},
                                    kOptionsSheetDeleteWidth, 0, false, true);
    panel->setObjectName(QStringLiteral("deleteMessagePanel"));
    PanelRouteOptions options;
    options.title = QStringLiteral("Delete message?");
    // On wide windows the dialog stands over the room it deletes from, not over the whole window.
    QPointer<QWidget> room(context);
    options.placeDialog = [room](const QSize& natural, const QRect& area) {
        QRect over = area;
        if (room && room->window()) {
            const QRect inWindow(room->mapTo(room->window(), QPoint(0, 0)), room->size());
            const QRect shared = inWindow.intersected(area);
            if (shared.width() >= natural.width() && shared.height() >= natural.height())
                over = shared;
        }
        const QSize size(std::min(natural.width(), over.width()), std::min(natural.height(), over.height()));
        return QRect(over.left() + (over.width() - size.width()) / 2, over.top() + (over.height() - size.height()) / 2,
                     size.width(), size.height());
    };
    PanelRoute* route = PanelRoute::open(context, panel, options);
    *guard = route;
    if (route && !route->isFinished()) {
        const QList<MenuRow*> tiles = body->findChildren<MenuRow*>();
        if (!tiles.isEmpty())
            tiles.first()->setFocus(Qt::TabFocusReason);
    }
    return route;
}

} // namespace tolvik
