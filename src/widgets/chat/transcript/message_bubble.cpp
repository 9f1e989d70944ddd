#include "widgets/chat/transcript/message_bubble.h"

#include "core/chat/chat_wire_readers.h"
#include "core/theme/app_ink.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agents/agent_delegation.h"
#include "models/wallet/currency_theme.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "widgets/chat/actions/failed_send_sheet.h"
#include "widgets/chat/transcript/message_marks.h"
#include "widgets/chat/transcript/message_meta_part.h"
#include "widgets/chat/transcript/item_preview_hooks.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/chat/media/reply_thumbnail.h"
#include "widgets/display/row_text_lines.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/people/person_avatar.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <variant>

namespace tolvik {
namespace {

constexpr QRgb kBubbleOwnMailFill = 0xFF0A84FF;
constexpr QRgb kBubbleReadTick = 0xFF53BDEB;
constexpr int kBubbleLongPressMs = 500;
constexpr int kBubbleDragSlop = 8;

// The audience chip's own area: it names the chip for hover, tap and screen readers,
// while the bubble paints it.
class BubbleAudienceTip final : public QWidget
{
public:
    explicit BubbleAudienceTip(QWidget* parent, const QString& name = QStringLiteral("messageAudienceChip"))
        : QWidget(parent)
    {
        setObjectName(name);
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::PointingHandCursor);
    }
    void setTip(const QString& tip)
    {
        setToolTip(tip);
        setAccessibleName(tip);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // A tap opens the tooltip too, as on a touch screen.
        QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this);
        event->accept();
    }
};

} // namespace

QString knowledgeRewardChipText(qint64 points)
{
    return QStringLiteral("Earned %1 %2 for this message")
        .arg(QString::number(points), CurrencyTheme::display(QStringLiteral("knowledge")).name);
}

// Everything the row paints, laid out at one width.
struct MessageBubble::Layout
{
    // What a tap on a part of the row does.
    enum class Hit { quote, senderName, avatar, dismissNote };

    struct TextOp
    {
        QRectF rect;
        QString text;
        QFont font;
        QColor color;
        int flags = Qt::AlignLeft | Qt::AlignVCenter;
    };
    struct FillOp
    {
        QRectF rect;
        QColor color;
        double radius = 0;
        bool leftBar = false;
    };
    struct MarkOp
    {
        QRectF rect;
        MessageMark mark;
        QColor color;
    };
    struct ContentOp
    {
        QPointF origin;
    };
    struct ThumbOp
    {
        QRectF rect;
    };
    struct MetaOp
    {
        std::shared_ptr<MessageMetaPart> part;
        QPointF origin;
        bool alignEnd = false;
    };
    using Op = std::variant<TextOp, FillOp, MarkOp, ContentOp, MetaOp, ThumbOp>;

    MessageRowLayout::Frame frame;
    QList<Op> ops; // body ops in body-relative coordinates, in paint order
    QList<std::pair<Hit, QRectF>> hits;
    QList<std::pair<QString, QRectF>> audienceTips; // chip rect and its tooltip
    std::optional<std::pair<QString, QRectF>> rewardTip; // the knowledge chip's tooltip and rect
    QRectF mailBox;
    QPolygonF tail;
    QColor mailFill;
    QColor highlight;
    bool compact = false;
    double builtTextScale = 1.0; // the text size the content was laid out at
};

MessageBubble::MessageBubble(std::shared_ptr<const MessageBubbleContext> context, QWidget* parent)
    : QWidget(parent), _ctx(std::move(context)), _layout(std::make_unique<Layout>())
{
    setObjectName(QStringLiteral("message_bubble"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _clock.setOnShown([this] {
        const double before = _layout->frame.height;
        _heightAtWidth.clear();
        relayout(width());
        update();
        if (_layout->frame.height != before)
            Q_EMIT heightChanged();
    });
    // A new text size lays the message out again at once; colours are read at paint time.
    onThemeChange(this, [this] {
        if (_content && currentTokens().textScale != _layout->builtTextScale)
            rebuildContentSoon();
    });
}

MessageBubble::~MessageBubble()
{
    // A part kept past the row (a shared time line, a widget going later) tells nobody.
    if (_content)
        _content->setHost(nullptr);
    if (_trailing)
        _trailing->setHost(nullptr);
    if (_hidePreview)
        _hidePreview();
    _longPress.cancel();
    _clock.cancel();
    // The bar may stand in the transcript's viewport rather than in the row.
    dropHoverOverlays();
}

void RetiredRowContents::add(std::unique_ptr<MessageContentView> content)
{
    if (!content)
        return;
    _contents.push_back(std::move(content));
    if (_held || _queued)
        return;
    _queued = true;
    QTimer::singleShot(0, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->_queued = false;
            if (!self->_held)
                self->release();
        }
    });
}

void RetiredRowContents::hold()
{
    _held = true;
}

void RetiredRowContents::release()
{
    _held = false;
    // Moved out first: a content's destructor must not find the list half cleared.
    std::vector<std::unique_ptr<MessageContentView>> going = std::move(_contents);
    _contents.clear();
}

void MessageBubble::bind(MessageBubbleInputs inputs)
{
    const bool clockInputsChanged = inputs.message.status != _in.message.status || inputs.message.id != _in.message.id
        || _laidOutWidth < 0;
    const bool otherMessage = inputs.message.id != _in.message.id;
    if (_media && otherMessage)
        _media->reset();
    _in = std::move(inputs);
    ++_bindings;
    if (otherMessage)
        syncImageMoreButton(std::nullopt);
    _swipe.reset();
    _longPress.cancel();
    _pressed = false;
    deriveFacts();
    // Recent messages report their render, for the send-to-screen trace.
    const Instant now = Clock::instance().now();
    if (!_drawsNothing && _ctx->traceRender && now.microsSince(_in.message.createdAt) <= qint64(300000) * 1000)
        _ctx->traceRender(_in.message);
    if (clockInputsChanged)
        _clock.sync(_in.message.status, _in.message.createdAt);
    buildContent();
    syncEditing();
    syncHoverOverlays(true);
    syncReactionChips();
    syncInlineReactionBar();
    updateQuotedThumbnail();
    setAccessibleName(_drawsNothing ? QString()
                                    : _in.message.attributedSenderName() + QStringLiteral(": ")
                                          + (_content ? _content->accessibleText() : _in.message.content));
    // Laid out when measured, resized or painted: a new row learns its width first.
    _laidOutWidth = -1;
    _heightAtWidth.clear();
    update();
}

void MessageBubble::setLayoutWidth(std::optional<double> width)
{
    _layoutWidth = width;
    _laidOutWidth = -1;
    _heightAtWidth.clear();
}

bool MessageBubble::isCompact() const
{
    return usesSheetAt(_layoutWidth ? *_layoutWidth : windowViewportWidth(this));
}

void MessageBubble::deriveFacts()
{
    const ChatMessage& m = _in.message;
    _own = isOwnMessage(m, _ctx->viewerId);
    _mentionsViewer = messageMentionsViewer(m, _own, _ctx->currentUserName, _ctx->viewerId, _ctx->viewerTeamIds);
    _drawsNothing = rowDrawsNothing(m, _ctx->approvalRestated && _ctx->approvalRestated(m));
}

RowHighlight MessageBubble::highlight() const
{
    return rowHighlightOf(_in.isHighlighted, _in.isSelected, _own, _in.message.isMailMessage(), _mentionsViewer);
}

bool MessageBubble::offersActions() const
{
    // An agent's delegation row is a status line, not a message one acts on.
    const ChatMessage& m = _in.message;
    return !_in.actionsHidden && !m.isDeleted
        && !AgentDelegation::fromMetadata(m.metadata ? &*m.metadata : nullptr).has_value();
}

StatusMark MessageBubble::statusMark() const
{
    const ChatMessage& m = _in.message;
    TickState tick = TickState::none;
    if (_own && _in.countsInRoom && m.status != MessageStatus::pending && m.status != MessageStatus::failed)
        tick = _ctx->tickOf ? _ctx->tickOf(m) : bubbleTickState({}, _ctx->isGroupChat, m, std::nullopt, {});
    return statusMarkOf(_own, _in.countsInRoom, m.status, _clock.visible(), tick);
}

double MessageBubble::metaTextAdvance(const QFont& font, const QString& text) const
{
    // Times differ from row to row: shaped here for the measure, the paint draws the same line.
    if (_ctx->textLines) {
        // The font a painter on this row holds once it is given `font`.
        const QFont painted(font.resolve(QFont(this->font(), this)), this);
        if (const std::optional<double> advance = _ctx->textLines->advance(painted, logicalDpiY(), text))
            return *advance;
    }
    return chatTextAdvance(font, text);
}

void MessageBubble::ensureLayout() const
{
    if (_laidOutWidth < 0 || (width() > 0 && width() != _laidOutWidth))
        const_cast<MessageBubble*>(this)->relayout(width() > 0 ? width() : 800);
}

RowMargins MessageBubble::margins() const
{
    ensureLayout();
    return _margins;
}

QRectF MessageBubble::bodyRect() const
{
    ensureLayout();
    return _body;
}

QRectF MessageBubble::contentRect() const
{
    ensureLayout();
    return _contentRect;
}

int MessageBubble::heightForWidth(int width) const
{
    if (width != _laidOutWidth) {
        // The window's width picks the compact form: heights measured under another are stale.
        const double windowWidth = _layoutWidth ? *_layoutWidth : windowViewportWidth(this);
        if (windowWidth != _heightsWindowWidth) {
            _heightAtWidth.clear();
            _heightsWindowWidth = windowWidth;
        }
        if (const auto known = _heightAtWidth.constFind(width); known != _heightAtWidth.constEnd())
            return *known;
        auto* self = const_cast<MessageBubble*>(this);
        self->relayout(width);
        const int height = int(std::ceil(_layout->frame.height));
        self->_heightAtWidth.insert(width, height);
        return height;
    }
    return int(std::ceil(_layout->frame.height));
}

QSize MessageBubble::sizeHint() const
{
    const int w = width() > 0 ? width() : 800;
    return {w, heightForWidth(w)};
}

void MessageBubble::resizeEvent(QResizeEvent*)
{
    if (width() != _laidOutWidth) {
        const double before = _layout->frame.height;
        relayout(width());
        if (_layout->frame.height != before)
            Q_EMIT heightChanged();
    }
    syncHoverOverlays();
}

void MessageBubble::relayout(int width)
{
    _laidOutWidth = width;
    Layout& L = *_layout;
    L = Layout();
    _contentRect = QRectF();
    // A new row is shown and measured before its first bind: there is nothing to lay out yet.
    if (_drawsNothing || _bindings == 0) {
        L.frame = MessageRowLayout::Frame();
        _margins = {};
        _body = {};
        if (_avatar)
            _avatar->hide();
        return;
    }

    const AppTokens& t = currentTokens();
    const ChatMessage& m = _in.message;
    const bool compact = isCompact();
    L.compact = compact;
    const double windowWidth = _layoutWidth ? *_layoutWidth : windowViewportWidth(this);
    const ChatTranscriptSpacing spacing = ChatTranscriptSpacing::forLayout(compact);

    MessageRowLayout frame;
    frame.spacing = spacing;
    frame.selectionColumn = _in.selectionMode && !compact;
    frame.startsGroup = _in.showAvatar;
    frame.isSelected = _in.isSelected;
    frame.noticeAbove = _in.noticeAbove;
    frame.padding = _in.selectionMode ? 4 : 0;
    const double rowWidth = std::max(0.0, double(width));
    double bodyWidth = frame.bodyWidthAt(rowWidth);

    const QColor onSurface = t.color(ColorRole::TextPrimary);
    const QColor primary = t.color(ColorRole::Accent);
    const QColor ink = onSurface;
    const bool isMail = m.isMailMessage();
    const bool media = isMediaRow(m);
    const bool videoNote = m.isVideoNote();
    const bool inlineText = isInlineTextRow(m);
    const bool showSender = _in.showAvatar || (m.aiContext && m.aiContext->is_object()
                                                && m.aiContext->value("inline_mention", Json()) == Json(true));
    const bool plainText = m.messageType == MessageType::text;
    const bool timeInline = compact && !isMail && !videoNote && !_in.selectionMode;
    const bool tickApart = timeInline && plainText;
    const StatusMark mark = statusMark();
    const MetaFlags flags{_in.isQueuedForAgent, _in.isStarred};

    // Mail keeps a filled bubble; its content is laid out inside the padding.
    double padH = 0;
    double padV = 0;
    if (isMail && !media) {
        padH = compact ? 8 : 10;
        padV = compact ? 5 : 6;
    }
    double contentWidth = bodyWidth;
    if (!inlineText)
        contentWidth = std::min(bodyWidth, windowWidth * (compact ? 0.72 : 0.45));
    const double innerWidth = std::max(20.0, contentWidth - 2 * padH);

    // The meta line builders.
    const auto statusItems = [&](QList<MessageMetaItem>& run) {
        if (mark == StatusMark::none)
            return;
        run.append({MessageMetaItem::gap, 2});
        MessageMetaItem item{MessageMetaItem::mark, 16};
        item.glyphSize = 16;
        switch (mark) {
        case StatusMark::clock:
            item.glyph = MessageMark::clock;
            item.color = withOpacity(ink, 0.5);
            break;
        case StatusMark::failed:
            item.glyph = MessageMark::alertCircle;
            item.color = AppleColors::getDestructive(t.brightness);
            item.width = 18;
            item.glyphSize = 14;
            item.failed = true;
            break;
        case StatusMark::read:
            item.glyph = MessageMark::doubleCheck;
            item.color = QColor::fromRgba(kBubbleReadTick);
            break;
        case StatusMark::delivered:
            item.glyph = MessageMark::doubleCheck;
            item.color = withOpacity(ink, 0.7);
            break;
        default:
            item.glyph = MessageMark::check;
            item.color = withOpacity(ink, 0.7);
            break;
        }
        run.append(item);
    };
    const auto metaRun = [&](bool leadingGap, double alpha, bool showEdited, bool showMarks, bool showTime,
                             bool showTick) {
        QList<MessageMetaItem> run;
        const QColor markInk = withOpacity(ink, alpha);
        const QFont small = chatRowFont(12);
        if (leadingGap)
            run.append({MessageMetaItem::gap, 4});
        if (showMarks && _in.isQueuedForAgent) {
            MessageMetaItem pill{MessageMetaItem::pill, chatTextAdvance(chatRowFont(10), QStringLiteral("Queued")) + 12,
                                QStringLiteral("Queued")};
            pill.color = withOpacity(ink, 0.7);
            run.append(pill);
            run.append({MessageMetaItem::gap, 4});
        }
        if (showMarks && _in.isStarred) {
            MessageMetaItem star{MessageMetaItem::mark, 12};
            star.glyph = MessageMark::star;
            star.color = markInk;
            run.append(star);
            run.append({MessageMetaItem::gap, 3});
        }
        if (showTime) {
            const QString time = messageTimeOfDay(m.createdAt);
            MessageMetaItem item{MessageMetaItem::text, metaTextAdvance(small, time), time};
            item.color = markInk;
            run.append(item);
        }
        if (showEdited && m.isEdited) {
            const QString edited = QStringLiteral("\u2022 edited");
            run.append({MessageMetaItem::gap, 2});
            MessageMetaItem item{MessageMetaItem::text, chatTextInkWidth(chatRowFont(12, true), edited),
                                edited};
            item.italic = true;
            item.color = markInk;
            run.append(item);
        }
        if (isMail) {
            run.append({MessageMetaItem::gap, 2});
            MessageMetaItem item{MessageMetaItem::mark, 12};
            item.glyph = m.mailSource == QLatin1String("sent") ? MessageMark::mailOutgoing : MessageMark::mailIncoming;
            item.color = markInk;
            run.append(item);
        }
        if (showEdited && m.spokenMessageLabel()) {
            run.append({MessageMetaItem::gap, 2});
            MessageMetaItem item{MessageMetaItem::mark, 12};
            item.glyph = MessageMark::microphone;
            item.color = markInk;
            run.append(item);
        }
        if (showTick)
            statusItems(run);
        return run;
    };

    double y = 0;
    QList<Layout::Op>& ops = L.ops;
    const double x0 = padH;

    // Sender line.
    if (showSender) {
        const TextStyle titleStyle = AppleTypography::chatTitleStyle(windowWidth);
        const QFont titleFont = titleStyle.toFont();
        const std::optional<QString> personId = m.senderPersonId();
        const std::optional<QString> live =
            personId && _ctx->liveNameOf ? _ctx->liveNameOf(*personId) : std::optional<QString>();
        QString name = drawnSenderName(m, live);
        if (!m.embedAuthor())
            name = cutSenderName(name);
        const double fontHeight = _ctx->textLines ? _ctx->textLines->lineHeight(titleFont) : QFontMetricsF(titleFont).height();
        const double lineHeight = std::max(spacing.nameLineHeight, fontHeight);
        double x = x0;
        const double nameAdvance = chatTextAdvance(titleFont, name);
        const double nameWidth = std::min(nameAdvance + 1, innerWidth);
        const QRectF nameRect(x, y - 2, nameWidth, lineHeight);
        // A name that fits is drawn as it is; only a long one is cut.
        ops.append(Layout::TextOp{nameRect,
                                  nameAdvance + 1 <= innerWidth ? name
                                                                : QFontMetricsF(titleFont).elidedText(name, Qt::ElideRight, nameWidth),
                                  titleFont, onSurface});
        if (!_own && !m.embedAuthor())
            L.hits.append({Layout::Hit::senderName, nameRect});
        x += nameWidth;
        if (const auto via = senderViaNote(m)) {
            x += 6;
            const QFont viaFont = chatRowFont(12);
            const double w = std::min(chatTextAdvance(viaFont, *via) + 1, std::max(0.0, innerWidth - x));
            ops.append(Layout::TextOp{QRectF(x, y - 2, w, lineHeight),
                                      QFontMetricsF(viaFont).elidedText(*via, Qt::ElideRight, w), viaFont,
                                      AppleColors::getInk(InkStep::ink40, t.brightness)});
            x += w;
        }
        if (inlineText) {
            x += 8;
            auto time = std::make_shared<MessageMetaPart>();
            time->setTextLines(_ctx->textLines);
            time->setMarkImages(_ctx->markImages);
            time->setItems(metaRun(false, 0.7, true, true, true, false));
            ops.append(Layout::MetaOp{time, QPointF(x, y - 2 + (lineHeight - MessageMetaPart::kHeight) / 2)});
        }
        y += lineHeight + (spacing.nameGap - 2);
    }

    // Reply quote.
    if (m.replyToId && !m.replyToId->isEmpty()) {
        const std::optional<ChatMessage>& replied = _in.repliedMessage;
        const QString sender = replied ? replied->senderName : QStringLiteral("Reply");
        const QString content = replied ? replied->content : QStringLiteral("Message not loaded");
        const bool showThumb = replied && replied->messageType == MessageType::image && replied->fileUrl
            && !replied->fileUrl->isEmpty();
        QString text = humanizeReplyTokens(content);
        if (showThumb && text.trimmed().isEmpty())
            text = QStringLiteral("Photo");
        const QFont nameFont = [] {
            QFont f = chatRowFont(13);
            f.setWeight(QFont::DemiBold);
            return f;
        }();
        const QFont textFont = chatRowFont(13);
        const double textWidth = innerWidth - 16 - 3 - (showThumb ? 48 : 0);
        double h = 6;
        const bool forwarded = replied && replied->isForwarded;
        const double boxTop = y;
        if (forwarded) {
            ops.append(Layout::MarkOp{QRectF(x0 + 11, y + h, 12, 12), MessageMark::replyMirrored, t.ink(InkStep::ink50)});
            QFont f = chatRowFont(10, true);
            ops.append(Layout::TextOp{QRectF(x0 + 27, y + h - 1, textWidth, 14), QStringLiteral("Forwarded"), f,
                                      t.ink(InkStep::ink50)});
            h += 16;
        }
        const double nameH = QFontMetricsF(nameFont).height();
        const double textH = QFontMetricsF(textFont).height();
        const double contentH = std::max(nameH + 2 + textH, showThumb ? 40.0 : 0.0);
        L.ops.insert(L.ops.size() - (forwarded ? 2 : 0),
                     Layout::FillOp{QRectF(x0, boxTop, innerWidth, h + contentH + 6), t.ink(InkStep::ink08), 4, true});
        ops.append(Layout::TextOp{QRectF(x0 + 11, y + h, textWidth, nameH), sender, nameFont, t.ink(InkStep::ink70)});
        ops.append(Layout::TextOp{QRectF(x0 + 11, y + h + nameH + 2, textWidth, textH),
                                  QFontMetricsF(textFont).elidedText(text.simplified(), Qt::ElideRight, textWidth),
                                  textFont, t.ink(InkStep::ink70)});
        if (showThumb && _thumb)
            ops.append(Layout::ThumbOp{QRectF(x0 + innerWidth - 48, y + h, 40, 40)});
        const QRectF box(x0, boxTop, innerWidth, h + contentH + 6);
        L.hits.append({Layout::Hit::quote, box});
        y += box.height() + 6;
    }

    // Forwarded label.
    if (m.isForwarded) {
        const QColor fwd = withOpacity(ink, 0.6);
        ops.append(Layout::MarkOp{QRectF(x0, y, 14, 14), MessageMark::replyMirrored, fwd});
        ops.append(Layout::TextOp{QRectF(x0 + 18, y - 1, innerWidth - 18, 16), QStringLiteral("Forwarded"),
                                  chatRowFont(12), fwd});
        y += 16 + 6;
    }

    // Audience markers: internal, external, private.
    const auto marker = [&](MessageMark glyph, const QString& label, const QColor& color, const QColor& fill,
                            bool upper, bool dismiss, const QString& tip) {
        QFont f = chatRowFont(10);
        f.setWeight(QFont::DemiBold);
        if (upper)
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        const QString text = upper ? label.toUpper() : label;
        const double textW = chatTextAdvance(f, text) + 1;
        const double chipW = 6 + 12 + 4 + textW + 6;
        double dismissW = dismiss ? chatTextAdvance(f, QStringLiteral("Dismiss")) + 12 : 0;
        const double total = chipW + dismissW;
        const double left = _own ? x0 + innerWidth - total : x0;
        const QRectF chip(left, y, chipW, 16);
        ops.append(Layout::FillOp{chip, fill, t.radii.small});
        L.audienceTips.append({tip, chip});
        ops.append(Layout::MarkOp{QRectF(left + 6, y + 2, 12, 12), glyph, color});
        ops.append(Layout::TextOp{QRectF(left + 22, y, textW, 16), text, f, color});
        if (dismiss) {
            const QRectF d(left + chipW, y, dismissW, 16);
            ops.append(Layout::TextOp{d, QStringLiteral("Dismiss"), f, primary, Qt::AlignCenter});
            L.hits.append({Layout::Hit::dismissNote, d});
        }
        y += 16 + 2;
    };
    if (_ctx->roomDefaultAudience && m.roomId) {
        const ComposerAudience def = *_ctx->roomDefaultAudience;
        if (shouldShowInternalBanner(m, def, _ctx->viewerIsInternal)) {
            const QColor c =
                AudienceColors::internal(AppleColors::createColorScheme(QStringLiteral("me"), t.brightness));
            marker(MessageMark::lock, QStringLiteral("Internal"), c, withOpacity(c, 0.12), true, false,
                   QStringLiteral("Internal - not visible to guests"));
        }
        if (shouldShowExternalBanner(m, def, _ctx->viewerIsInternal))
            marker(MessageMark::globe, QStringLiteral("External"), primary, withOpacity(primary, 0.12), true, false,
                   QStringLiteral("External - everyone in this conversation sees this"));
    }
    if (const auto count = privateRecipientCountOf(m)) {
        const bool dismiss = !_own && m.isEventNote() && _ctx->callbacks.dismissNote;
        const QString label = privateAudienceLabel(*count);
        marker(MessageMark::eyeOff, label, AudienceColors::privateMarker(t), AudienceColors::privateFill(t), false,
               dismiss, label);
    }

    // The content; text rows flow the trailing timestamp after their last line.
    const bool textShowsMarks = !(inlineText && showSender);
    QList<MessageMetaItem> trailing;
    if (plainText) {
        if (timeInline) {
            if (tickApart && mark != StatusMark::none)
                statusItems(trailing);
        } else {
            trailing = metaRun(true, 0.6, textShowsMarks, textShowsMarks, !inlineText, !tickApart);
        }
    }
    if (_trailing)
        _trailing->setItems(trailing);
    if (_editField) {
        y += layoutEditField(x0, y, innerWidth);
    } else if (_content) {
        const QSize size = _content->layout(int(innerWidth));
        _contentRect = QRectF(x0, y, size.width(), size.height());
        ops.append(Layout::ContentOp{QPointF(x0, y)});
        y += size.height();
    }

    // A compact text row puts its other marks on a line of their own.
    if (plainText && timeInline && hasInlineMarks(m, flags, mark, textShowsMarks, !tickApart)) {
        auto line = std::make_shared<MessageMetaPart>();
        line->setTextLines(_ctx->textLines);
        line->setMarkImages(_ctx->markImages);
        line->setItems(metaRun(true, 0.6, textShowsMarks, textShowsMarks, !inlineText, !tickApart));
        ops.append(Layout::MetaOp{line, QPointF(x0 + innerWidth - line->width(), y), true});
        y += MessageMetaPart::kHeight;
    }

    // Other rows carry their meta in a footer at the bottom right.
    if (!plainText && !media && !(inlineText && showSender)) {
        auto footer = std::make_shared<MessageMetaPart>();
        footer->setTextLines(_ctx->textLines);
        footer->setMarkImages(_ctx->markImages);
        footer->setItems(metaRun(false, 0.7, true, true, !inlineText, true));
        if (!footer->isEmpty()) {
            y += 2;
            // A file's card is narrower than the row: its time and ticks sit at the card's edge.
            double footerRight = x0 + innerWidth;
            if (m.messageType == MessageType::file && _content && !_editField && _contentRect.width() > 0)
                footerRight = std::clamp(_contentRect.right(), x0 + footer->width(), x0 + innerWidth);
            ops.append(Layout::MetaOp{footer, QPointF(footerRight - footer->width(), y), true});
            y += MessageMetaPart::kHeight;
        }
    }

    // The knowledge the message earned, at the end of the row while the feature is on.
    L.rewardTip.reset();
    if (_ctx->knowledgeRewardsShown) {
        if (const std::optional<qint64> points = m.knowledgeRewardPoints()) {
            const CurrencyThemeData knowledge = CurrencyTheme::get(QStringLiteral("knowledge"), t.brightness);
            const QString label = QStringLiteral("+") + QString::number(*points);
            MessageMetaItem chip{MessageMetaItem::reward, chatTextAdvance(chatRowFont(10), label) + 22, label};
            chip.icon = knowledge.icon;
            chip.color = knowledge.color;
            auto reward = std::make_shared<MessageMetaPart>();
            reward->setTextLines(_ctx->textLines);
            reward->setItems({chip});
            y += 4;
            const QPointF at(x0 + innerWidth - reward->width(), y);
            ops.append(Layout::MetaOp{reward, at, true});
            L.rewardTip = std::pair<QString, QRectF>{knowledgeRewardChipText(*points), QRectF(at, QSizeF(reward->size()))};
            y += MessageMetaPart::kHeight;
        }
    }

    const double boxHeight = y + 2 * padV;
    const double inlineBarHeight = measureInlineReactionBar(bodyWidth);
    const double contentHeight = boxHeight + inlineBarHeight + (_chips ? measureReactionChips(bodyWidth) : 0);
    L.frame = frame.frameAt(rowWidth, contentHeight);
    _margins = L.frame.margins;
    _body = L.frame.body;

    // Mail: the filled box, its corners and tail.
    if (isMail && !media) {
        // The box is as wide as what it holds, up to its maximum.
        double natural = 0;
        for (const Layout::Op& op : ops) {
            if (const auto* text = std::get_if<Layout::TextOp>(&op))
                natural = std::max(natural, text->rect.right() - x0);
            else if (const auto* markOp = std::get_if<Layout::MarkOp>(&op))
                natural = std::max(natural, markOp->rect.right() - x0);
            else if (const auto* fill = std::get_if<Layout::FillOp>(&op); fill && !fill->leftBar)
                natural = std::max(natural, fill->rect.right() - x0);
            else if (std::holds_alternative<Layout::ContentOp>(op))
                natural = std::max(natural, _contentRect.right() - x0);
            else if (const auto* thumb = std::get_if<Layout::ThumbOp>(&op))
                natural = std::max(natural, thumb->rect.right() - x0);
            else if (const auto* meta = std::get_if<Layout::MetaOp>(&op))
                natural = std::max(natural, meta->alignEnd ? meta->part->width()
                                                           : meta->origin.x() + meta->part->width() - x0);
        }
        const double inner = std::min(innerWidth, std::ceil(natural));
        for (Layout::Op& op : ops) {
            if (auto* meta = std::get_if<Layout::MetaOp>(&op); meta && meta->alignEnd)
                meta->origin.setX(x0 + inner - meta->part->width());
            else if (auto* fill = std::get_if<Layout::FillOp>(&op); fill && fill->leftBar)
                fill->rect.setWidth(inner);
        }
        double boxWidth = inner + 2 * padH;
        QRectF box(0, 0, boxWidth, boxHeight);
        if (_own)
            box.moveLeft(bodyWidth - boxWidth);
        L.mailBox = box;
        L.mailFill = videoNote ? QColor(Qt::transparent)
                               : (_own ? QColor::fromRgba(kBubbleOwnMailFill) : chatReceivedBubbleFill(t.brightness));
        if (showSender) {
            if (_own)
                L.tail = QPolygonF({box.topRight(), box.topRight() + QPointF(6, 0), box.topRight() + QPointF(0, 8)});
            else
                L.tail = QPolygonF({box.topLeft(), box.topLeft() - QPointF(6, 0), box.topLeft() + QPointF(0, 8)});
        }
        const QPointF shift = box.topLeft() + QPointF(0, padV);
        for (Layout::Op& op : ops) {
            std::visit(
                [&](auto& o) {
                    using T = std::decay_t<decltype(o)>;
                    if constexpr (std::is_same_v<T, Layout::ContentOp> || std::is_same_v<T, Layout::MetaOp>)
                        o.origin += shift;
                    else
                        o.rect.translate(shift);
                },
                op);
        }
        for (auto& hit : L.hits)
            hit.second.translate(shift);
        for (auto& tip : L.audienceTips)
            tip.second.translate(shift);
        if (L.rewardTip)
            L.rewardTip->second.translate(shift);
        _contentRect.translate(shift);
    }

    for (auto& hit : L.hits)
        hit.second.translate(_body.topLeft());
    for (auto& tip : L.audienceTips)
        tip.second.translate(_body.topLeft());
    placeAudienceTips(L.audienceTips);
    if (L.rewardTip)
        L.rewardTip->second.translate(_body.topLeft());
    placeRewardTip(L.rewardTip);
    _contentRect.translate(_body.topLeft());
    if (_content) {
        if (QWidget* child = _content->childWidget()) {
            child->setGeometry(_content->childRect().translated(_contentRect.topLeft().toPoint()));
            child->show();
        }
    }
    placeEditField();
    placeInlineReactionBar(boxHeight);
    placeReactionChips(boxHeight + inlineBarHeight);

    const RowHighlight hl = highlight();
    if (hl != RowHighlight::none)
        L.highlight = withOpacity(primary, rowHighlightAlpha(hl));

    // The avatar column: a live avatar of the sender for the head of a run.
    if (showSender) {
        const bool agent = m.isAgentSender() && !m.hasSenderAuthority() && !m.embedAuthor();
        PersonAvatarConfig config;
        if (const auto author = m.embedAuthorName()) {
            config.name = *author;
        } else {
            const std::optional<QString> personId = m.senderPersonId();
            const std::optional<QString> live =
                personId && _ctx->liveNameOf ? _ctx->liveNameOf(*personId) : std::optional<QString>();
            config.name = drawnSenderName(m, live);
            config.id = m.attributedSenderId();
            config.avatarUrl = m.attributedSenderAvatar().value_or(QString());
            config.roomId = m.roomId.value_or(QString());
        }
        config.size = PersonAvatarSize::md;
        const QString key = agent
            ? QStringList{QStringLiteral("agent"), m.senderId, m.senderAvatar.value_or(QString())}.join(u'|')
            : QStringList{QStringLiteral("person"), config.name, config.id, config.avatarUrl, config.roomId}.join(u'|');
        auto* person = agent ? nullptr : qobject_cast<PersonAvatar*>(_avatar.data());
        if (person && key != _avatarKey) {
            // A recycled row shows the next sender in the avatar it has.
            person->setConfig(config);
            _avatarKey = key;
        } else if (!_avatar || key != _avatarKey) {
            delete _avatar;
            if (agent) {
                _avatar = new AssistantAvatar(32, m.senderPurposeBuilt ? std::optional<QString>(m.senderId) : std::nullopt,
                                              m.senderAvatar, this);
            } else {
                auto* created = new PersonAvatar(config, this);
                created->setTextLines(_ctx->textLines);
                _avatar = created;
            }
            _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            _avatarKey = key;
        }
        const QRectF slot = L.frame.avatar;
        const int diameter = _avatar->sizeHint().width();
        _avatar->setGeometry(int(slot.left()), int(slot.top()), diameter, diameter);
        _avatar->show();
        if (!agent && !m.embedAuthor())
            L.hits.append({Layout::Hit::avatar, QRectF(slot.topLeft(), QSizeF(diameter, diameter))});
    } else if (_avatar) {
        _avatar->hide();
    }
}

void MessageBubble::prepareAvatar()
{
    if (_avatar)
        return;
    PersonAvatarConfig config;
    config.size = PersonAvatarSize::md;
    auto* created = new PersonAvatar(config, this);
    created->setTextLines(_ctx->textLines);
    created->setAttribute(Qt::WA_TransparentForMouseEvents);
    created->hide();
    created->ensurePolished();
    // No key: the first sender shown takes it over.
    _avatar = created;
    _avatarKey.clear();
}

void MessageBubble::placeAudienceTips(const QList<std::pair<QString, QRectF>>& tips)
{
    while (_audienceTips.size() > tips.size()) {
        if (QWidget* gone = _audienceTips.takeLast())
            gone->deleteLater();
    }
    for (qsizetype i = 0; i < tips.size(); ++i) {
        if (i == _audienceTips.size() || !_audienceTips[i]) {
            auto* made = new BubbleAudienceTip(this);
            if (i == _audienceTips.size())
                _audienceTips.append(made);
            else
                _audienceTips[i] = made;
        }
        auto* tip = static_cast<BubbleAudienceTip*>(_audienceTips[i].data());
        tip->setTip(tips[i].first);
        tip->setGeometry(tips[i].second.toAlignedRect());
        tip->show();
    }
}

void MessageBubble::placeRewardTip(const std::optional<std::pair<QString, QRectF>>& tip)
{
    if (!tip) {
        if (_rewardTip)
            _rewardTip->hide();
        return;
    }
    if (!_rewardTip)
        _rewardTip = new BubbleAudienceTip(this, QStringLiteral("knowledgeRewardChip"));
    auto* area = static_cast<BubbleAudienceTip*>(_rewardTip.data());
    area->setTip(tip->first);
    area->setGeometry(tip->second.toAlignedRect());
    area->show();
}

void MessageBubble::paintEvent(QPaintEvent* event)
{
    if (_drawsNothing)
        return;
    if (width() != _laidOutWidth)
        relayout(width());
    const AppTokens& t = currentTokens();
    const Layout& L = *_layout;
    QPainter p(this);
    // Contents read the clip to draw only what shows: an expanded long text is a row far
    // taller than the window.
    p.setClipRect(event->rect());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    if (showsHover())
        MessageRowLayout::paintHover(p, L.frame, t.ink(InkStep::ink03));
    if (L.highlight.isValid())
        MessageRowLayout::paintDecoration(p, L.frame, L.highlight);
    MessageRowLayout::paintSelectionBox(p, L.frame, _in.isSelected, t.color(ColorRole::Accent),
                                        t.color(ColorRole::TextSecondary));

    const double offset = swipeOffset();
    if (offset != 0) {
        const bool right = (L.compact && _own && offset < 0) || (!L.compact && offset > 0);
        const double iconX = right ? _body.right() - 28 : _body.left() + 8;
        paintMessageMark(p, QRectF(iconX, _body.center().y() - 10, 20, 20), MessageMark::reply,
                         t.color(ColorRole::TextSecondary));
    }

    p.translate(_body.topLeft() + QPointF(offset, 0));
    if (!L.mailBox.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(L.mailFill);
        QPainterPath path;
        const QRectF& b = L.mailBox;
        const double r = 7.5;
        const double tl = _own ? r : 0;
        const double tr = _own ? 0 : r;
        path.moveTo(b.left() + tl, b.top());
        path.lineTo(b.right() - tr, b.top());
        path.quadTo(b.right(), b.top(), b.right(), b.top() + tr);
        path.lineTo(b.right(), b.bottom() - r);
        path.quadTo(b.right(), b.bottom(), b.right() - r, b.bottom());
        path.lineTo(b.left() + r, b.bottom());
        path.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - r);
        path.lineTo(b.left(), b.top() + tl);
        path.quadTo(b.left(), b.top(), b.left() + tl, b.top());
        p.drawPath(path);
        if (!L.tail.isEmpty())
            p.drawPolygon(L.tail);
    }
    for (const Layout::Op& op : L.ops) {
        if (const auto* fill = std::get_if<Layout::FillOp>(&op)) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill->color);
            p.drawRoundedRect(fill->rect, fill->radius, fill->radius);
            if (fill->leftBar) {
                p.setBrush(t.ink(InkStep::ink20));
                p.drawRect(QRectF(fill->rect.left(), fill->rect.top(), 3, fill->rect.height()));
            }
        } else if (const auto* text = std::get_if<Layout::TextOp>(&op)) {
            p.setFont(text->font);
            p.setPen(text->color);
            drawRowText(_ctx->textLines.get(), p, text->rect, text->flags | Qt::TextSingleLine, text->text);
        } else if (const auto* markOp = std::get_if<Layout::MarkOp>(&op)) {
            paintMessageMark(p, markOp->rect, markOp->mark, markOp->color);
        } else if (std::holds_alternative<Layout::ContentOp>(op)) {
            if (_content)
                _content->paint(p, std::get<Layout::ContentOp>(op).origin.toPoint());
        } else if (const auto* meta = std::get_if<Layout::MetaOp>(&op)) {
            meta->part->paint(p, meta->origin.toPoint());
        } else if (const auto* thumb = std::get_if<Layout::ThumbOp>(&op); thumb && _thumb) {
            _thumb->paint(p, thumb->rect);
        }
    }
}

void MessageBubble::buildContent()
{
    if (_hidePreview)
        _hidePreview();
    _hidePreview = nullptr;
    // A file card can show the next file in its own widgets (and their style); any other
    // content goes before the next is built, as it always has.
    std::unique_ptr<MessageContentView> previous = std::move(_content);
    const auto dropPrevious = [this, &previous] {
        if (QWidget* old = previous ? previous->childWidget() : nullptr) {
            // Gone from sight now: until its deletion it would sit over the next content.
            old->hide();
            old->deleteLater();
        }
        else if (previous && _ctx->retiredContents && previous->mayOutliveItsRow()) {
            previous->setHost(nullptr);
            _ctx->retiredContents->add(std::move(previous));
        }
        previous.reset();
    };
    if (_drawsNothing || _in.message.messageType != MessageType::file)
        dropPrevious();
    _trailing.reset();
    _contentPress = false;
    if (_drawsNothing)
        return;
    const ChatMessage& m = _in.message;
    const AppTokens& t = currentTokens();
    _layout->builtTextScale = t.textScale;
    _trailing = std::make_shared<MessageMetaPart>();
    _trailing->setTextLines(_ctx->textLines);
    _trailing->setMarkImages(_ctx->markImages);
    _trailing->setHost(this);
    QPointer<MessageBubble> self(this);
    MessageContentInput input(m, t);
    input.isOwn = _own;
    input.viewportWidth = int(_layoutWidth ? *_layoutWidth : windowViewportWidth(this));
    if (m.messageType == MessageType::text)
        input.trailingTimestamp = _trailing;
    input.state.expanded = _expanded;
    input.state.checklistOpen = _checklistOpen;
    input.state.checklistChosenLive = _checklistChosenLive;
    input.state.isHighlighted = _in.isHighlighted;
    input.statusMark = statusMark();
    input.albumMessages = _in.albumMessages;
    input.people.participants = _ctx->participants;
    input.people.currentUserName = _ctx->currentUserName;
    input.people.viewerUserId = _ctx->viewerId;
    input.actions = _ctx->contentActions;
    if (!input.actions.showContactInfo)
        input.actions.showContactInfo = _ctx->callbacks.showContactInfo;
    input.host = this;
    input.previews = _ctx->previews;
    input.textLayouts = _ctx->textLayouts;
    input.audioPlaybacks = _ctx->audioPlaybacks;
    input.media = _ctx->media;
    if (!input.actions.showItemPreview) {
        installItemPreviewHooks(input.actions, this, [self] {
            return self ? (self->_contentRect.topLeft() + QPointF(self->swipeOffset(), 0)).toPoint() : QPoint();
        }, _ctx->previews);
    }
    _hidePreview = input.actions.hideItemPreview;
    if (!_media) {
        _media = std::make_shared<BubbleMediaActions>([self] {
            if (self)
                self->rebuildContentSoon();
        });
    }
    // Only media parts retry, pause or resize; a person's text has none to copy into its part.
    if (m.messageType != MessageType::text || isAgentActor(m.actorKind))
        _media->fill(input, _ctx->mediaCalls);
    if (!input.actions.showSnackBar) {
        input.actions.showSnackBar = [self](const QString& text) {
            if (SnackBarHost* snacks = self ? SnackBarHost::forWidget(self) : nullptr)
                snacks->show({text});
        };
    }
    _content = buildMessageContent(input, &previous);
    dropPrevious();
    if (!_content)
        return;
    _content->setHost(this);
    if (QWidget* child = _content->childWidget(); child && child->parentWidget() != this)
        child->setParent(this);
}

void MessageBubble::contentSizeChanged()
{
    const double before = _layout->frame.height;
    _heightAtWidth.clear();
    relayout(width());
    update();
    if (_layout->frame.height != before)
        Q_EMIT heightChanged();
}

void MessageBubble::contentNeedsPaint()
{
    update();
}

void MessageBubble::failedMarkTapped()
{
    showFailedSendSheet();
}

void MessageBubble::contentExpandedChanged(bool expanded)
{
    _expanded = expanded;
}

void MessageBubble::checklistOpenChanged(std::optional<bool> open, bool live)
{
    _checklistOpen = open;
    _checklistChosenLive = live;
}

void MessageBubble::videoAspectRatioKnown(double ratio)
{
    if (_media)
        _media->reportAspectRatio(ratio);
}

void MessageBubble::rebuildContentSoon()
{
    // Queued: the content that asked may still be on the stack.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_drawsNothing)
                return;
            const double before = _layout->frame.height;
            buildContent();
            _heightAtWidth.clear();
            relayout(width());
            update();
            if (_layout->frame.height != before)
                Q_EMIT heightChanged();
        },
        Qt::QueuedConnection);
}

void MessageBubble::updateQuotedThumbnail()
{
    const std::optional<ChatMessage>& replied = _in.repliedMessage;
    const bool wanted = !_drawsNothing && _in.message.replyToId && replied
        && replied->messageType == MessageType::image && replied->fileUrl && !replied->fileUrl->isEmpty();
    const QString key = wanted ? *replied->fileUrl + u'|' + replied->id : QString();
    if (key == _thumbKey)
        return;
    _thumbKey = key;
    delete _thumb;
    _thumb = nullptr;
    if (!wanted)
        return;
    _thumb = new ReplyThumbnail(*replied->fileUrl, replied->id, _ctx->media, this);
    connect(_thumb, &ReplyThumbnail::changed, this, qOverload<>(&QWidget::update));
}

QRectF MessageBubble::failedMarkRect() const
{
    ensureLayout();
    for (const Layout::Op& op : _layout->ops) {
        if (const auto* meta = std::get_if<Layout::MetaOp>(&op)) {
            const QRectF mark = meta->part->failedMarkRect();
            if (!mark.isEmpty())
                return mark.translated(meta->origin + _body.topLeft());
        }
    }
    // Flowed by the text: known once painted.
    if (_trailing && _trailing->paintedAt()) {
        const QRectF mark = _trailing->failedMarkRect();
        if (!mark.isEmpty())
            return mark.translated(*_trailing->paintedAt() - QPointF(swipeOffset(), 0));
    }
    return {};
}

bool MessageBubble::forwardToContent(QMouseEvent* event, int kind)
{
    if (!_content)
        return false;
    const QPointF at = event->position() - QPointF(swipeOffset(), 0);
    const bool inside = _contentRect.contains(at);
    const QPoint local = (at - _contentRect.topLeft()).toPoint();
    ContentPointerResult result;
    switch (kind) {
    case 0:
        // A drag begun in the content (a text selection) follows the pointer past its edges.
        if (!inside && !_contentPress) {
            _content->mouseLeave();
            unsetCursor();
            return false;
        }
        result = _content->mouseMove(local);
        break;
    case 1:
        if (!inside)
            return false;
        result = _content->mousePress(local, event->button());
        break;
    default:
        if (!inside && !_contentPress)
            return false;
        result = _content->mouseRelease(local, event->button());
        break;
    }
    if (result.handled)
        setCursor(result.cursor);
    else if (kind == 0)
        unsetCursor();
    return result.handled;
}

QStringList MessageBubble::drawnTexts() const
{
    ensureLayout();
    QStringList out;
    for (const Layout::Op& op : _layout->ops) {
        if (const auto* text = std::get_if<Layout::TextOp>(&op))
            out.append(text->text);
        else if (std::holds_alternative<Layout::ContentOp>(op) && _content)
            out.append(_content->accessibleText());
        if (std::holds_alternative<Layout::ContentOp>(op) && _trailing && !_trailing->isEmpty())
            out.append(_trailing->texts());
        else if (const auto* meta = std::get_if<Layout::MetaOp>(&op))
            out.append(meta->part->texts());
    }
    return out;
}

void MessageBubble::dismissNote()
{
    const auto dismiss = _ctx->callbacks.dismissNote;
    if (!dismiss)
        return;
    const ChatMessage m = _in.message;
    spawn(runWithFailureNotice(window(), [dismiss, m]() { return dismiss(m); }, {},
                               QStringLiteral("Couldn't dismiss the note. Please try again.")),
          "dismiss a note");
}

void MessageBubble::showFailedSendSheet()
{
    const ChatMessage m = _in.message;
    const MessageBubbleCallbacks& cb = _ctx->callbacks;
    const std::optional<QString> refusal = _ctx->refusalOf ? _ctx->refusalOf(m.id) : std::nullopt;
    FailedSendChoices choices;
    QPointer<MessageBubble> row(this);
    const bool firstReply = _ctx->offers.retryFirstReply;
    choices.sendAgain = [cb, m, row, firstReply] {
        if (firstReply) {
            if (row)
                Q_EMIT row->firstReplyRetryRequested(m);
        } else if (m.roomId && cb.retryFailed)
            cb.retryFailed(*m.roomId, m.id);
    };
    QPointer<QWidget> self(this);
    choices.remove = [cb, m, self] {
        if (!m.roomId || !cb.discardFailed)
            return;
        // The account is checked from before the wait: a failure after a switch is not this user's news.
        std::function<bool()> same = cb.accountCheck ? cb.accountCheck() : std::function<bool()>();
        const QString roomId = *m.roomId;
        const QString id = m.id;
        auto discard = cb.discardFailed;
        QPointer<QWidget> window = self ? self->window() : nullptr;
        spawn(discardFailedSend(window, [discard, roomId, id]() { return discard(roomId, id); }, same),
              "discard a failed send");
    };
    openFailedSendSheet(this, refusal, choices);
}

void MessageBubble::mousePressEvent(QMouseEvent* event)
{
    ensureLayout();
    if (_drawsNothing)
        return;
    if (event->button() == Qt::RightButton) {
        if (offersActions() && _ctx->callbacks.openOptions) {
            _optionsAnchor = event->globalPosition().toPoint();
            _ctx->callbacks.openOptions(_in.message, _optionsAnchor);
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Links and other live parts of the content take their own presses; the failed mark stays the row's.
    if (!_in.selectionMode && !failedMarkRect().contains(event->position()) && forwardToContent(event, 1)) {
        _contentPress = true;
        return;
    }
    _pressed = true;
    _longPressed = false;
    _pressPos = event->position().toPoint();
    _pressGlobal = event->globalPosition().toPoint();
    _hovered = true;
    _longPress.cancel();
    QPointer<MessageBubble> self(this);
    _longPress = Scheduler::instance().singleShot(kBubbleLongPressMs, [self] {
        if (self)
            self->onLongPress();
    });
    update();
}

void MessageBubble::onLongPress()
{
    _longPress = TimerHandle();
    if (!_pressed || !offersActions())
        return;
    if (_swipe && (_swipe->dragging() || _swipe->offset() != 0))
        return;
    _longPressed = true;
    if (isCompact()) {
        if (_ctx->offers.longPressSelect)
            Q_EMIT longPressSelected(_in.message);
    } else if (_ctx->callbacks.openOptions) {
        _optionsAnchor = _pressGlobal;
        _ctx->callbacks.openOptions(_in.message, _pressGlobal);
    }
}

void MessageBubble::mouseMoveEvent(QMouseEvent* event)
{
    ensureLayout();
    if (!_pressed)
        syncImageMoreButton(event->position());
    if (_contentPress || !_pressed) {
        if (forwardToContent(event, 0))
            return;
        // Own rows open their info on a tap; the failed mark opens its sheet.
        const bool tappable = failedMarkRect().contains(event->position()) || _in.selectionMode
            || (_own && offersActions() && _ctx->offers.info);
        if (tappable)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        return;
    }
    if (!offersActions())
        return;
    const QPoint delta = event->position().toPoint() - _pressPos;
    if (!_swipe) {
        if (std::abs(delta.x()) < kBubbleDragSlop || std::abs(delta.x()) < std::abs(delta.y()))
            return;
        _longPress.cancel();
        if (showsInlineReactionBar()) {
            // A sideways drag dismisses the open bar instead of swiping.
            _pressed = false;
            Q_EMIT inlineReactionsDone();
            return;
        }
        _swipe.emplace(isCompact(), _own);
        _swipe->start();
        _swipe->update(delta.x());
    } else {
        _swipe->update(event->position().x() - _lastDragX);
    }
    _lastDragX = event->position().x();
    update();
}

void MessageBubble::mouseReleaseEvent(QMouseEvent* event)
{
    ensureLayout();
    if (_contentPress) {
        forwardToContent(event, 2);
        _contentPress = false;
        return;
    }
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    _pressed = false;
    _longPress.cancel();
    if (_swipe) {
        const bool reply = _swipe->release();
        _swipe.reset();
        update();
        if (reply && offersActions() && _ctx->offers.reply)
            Q_EMIT replyRequested(_in.message);
        return;
    }
    if (_longPressed)
        return;
    const QPointF at = event->position();
    const MessageBubbleCallbacks& cb = _ctx->callbacks;
    const ChatMessage& m = _in.message;
    if (_in.selectionMode) {
        if (_ctx->offers.toggleSelection)
            Q_EMIT selectionToggled(m);
        return;
    }
    if (failedMarkRect().contains(at)) {
        showFailedSendSheet();
        return;
    }
    for (const auto& [hit, rect] : _layout->hits) {
        if (!rect.contains(at))
            continue;
        switch (hit) {
        case Layout::Hit::quote:
            if (_ctx->offers.openQuoted && m.replyToId)
                Q_EMIT quotedMessageOpened(*m.replyToId);
            return;
        case Layout::Hit::senderName:
        case Layout::Hit::avatar:
            if (cb.showContactInfo)
                cb.showContactInfo(m.attributedSenderId(), m.roomId.value_or(QString()));
            return;
        case Layout::Hit::dismissNote:
            dismissNote();
            return;
        }
    }
    if (_own && offersActions() && _ctx->offers.info)
        Q_EMIT infoRequested(m);
}

void MessageBubble::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && showsInlineReactionBar()) {
        _longPress.cancel();
        _pressed = false;
        Q_EMIT inlineReactionsDone();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MessageBubble::setRowMenuOpen(bool open)
{
    if (_rowMenuOpen == open)
        return;
    _rowMenuOpen = open;
    syncHoverOverlays();
    update();
}

bool MessageBubble::showsHover() const
{
    // A row being edited in place keeps its editor clear of the bar.
    return (_hovered || rowMenuOpen()) && !_layout->compact && !_in.selectionMode && !_in.editing && offersActions();
}

void MessageBubble::enterEvent(QEnterEvent*)
{
    if (!_hovered) {
        _hovered = true;
        syncHoverOverlays();
        update();
    }
}

void MessageBubble::leaveEvent(QEvent*)
{
    syncImageMoreButton(std::nullopt);
    if (_content)
        _content->mouseLeave();
    pointerLeftRowOrBar(false);
}

} // namespace tolvik
