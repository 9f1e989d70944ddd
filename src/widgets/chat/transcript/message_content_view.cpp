#include "widgets/chat/transcript/message_content_view.h"

#include "core/assistant/agent_label.h"
#include "core/chat/chat_wire_readers.h"
#include "core/links/internal_links.h"
#include "models/chat/messages/message_content_kind.h"
#include "models/chat/messages/message_text_spans.h"
#include "models/chat/messages/event_note_people.h"
#include "models/chat/links/internal_link_previews.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "widgets/chat/agents/agent_message_body.h"
#include "widgets/chat/media/audio_message_content.h"
#include "widgets/chat/agents/dynamic_ai_chat_message.h"
#include "widgets/chat/media/file_message_content.h"
#include "widgets/chat/media/image_message_content.h"
#include "widgets/chat/transcript/link_preview_card.h"
#include "widgets/chat/transcript/message_meta_part.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/chat/actions/poll_bubble.h"
#include "widgets/chat/media/video_message_content.h"
#include "widgets/chat/agents/widget_message_content.h"
#include "widgets/display/web_link.h"

#include <QUrl>
#include <QVBoxLayout>

#include <QFontMetricsF>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

namespace tolvik {

MessageContentView::~MessageContentView() = default;

ContentPointerResult MessageContentView::mouseMove(QPoint)
{
    return {};
}

ContentPointerResult MessageContentView::mousePress(QPoint, Qt::MouseButton)
{
    return {};
}

ContentPointerResult MessageContentView::mouseRelease(QPoint, Qt::MouseButton)
{
    return {};
}

void MessageContentView::mouseLeave() {}

QWidget* MessageContentView::childWidget()
{
    return nullptr;
}

QRect MessageContentView::childRect() const
{
    return {};
}

void MessageContentView::notifySizeChanged() const
{
    if (_holder)
        _holder->heldPartResized();
    else if (_host)
        _host->contentSizeChanged();
}

void MessageContentView::requestUpdate() const
{
    if (_holder)
        _holder->requestUpdate();
    else if (_host)
        _host->contentNeedsPaint();
}

void MessageContentView::notifyFailedMarkTapped() const
{
    if (_holder)
        _holder->notifyFailedMarkTapped();
    else if (_host)
        _host->failedMarkTapped();
}

MessageContentHost* MessageContentView::host() const
{
    const MessageContentView* outer = this;
    while (outer->_holder)
        outer = outer->_holder;
    return outer->_host;
}

void MessageContentView::notifyToggleTapped() const
{
    if (_holder)
        _holder->heldToggleTapped();
}

namespace {

// The whole of a very long text as a column of pieces, each its own document,
// split where the text starts a paragraph when it can. Built a piece a turn
// of the event loop after the first few, so expanding never stalls the
// window; pieces not built yet count at the height per character of those
// that are. A paint that meets pieces not built yet has them built next, so
// a view scrolled ahead of the building fills in at once rather than staying
// blank until the building reaches it. The last piece carries the toggle and
// the time.
class PiecewiseMessageText final : public MessageContentView
{
public:
    // Pieces of about this many characters; texts up to twice it stay one document.
    static constexpr qsizetype kPieceChars = 8192;
    static constexpr int kPiecesAtOnce = 4;

    struct Piece
    {
        MessageTextPart::Options options;
        qsizetype chars = 0;
        // The space above it: the paragraph or list gap it was split at.
        int gapBefore = 0;
        std::unique_ptr<MessageTextPart> part;
        int top = 0;
        int height = 0; // measured, or estimated while not built
    };

    // The last piece's toggle reaches the part holding this one.
    PiecewiseMessageText(const MessageSpans& spans, const MessageTextPart::Options& look, AppTokens tokens)
        : _tokens(std::move(tokens))
    {
        const ChatTranscriptSpacing spacing = ChatTranscriptSpacing::atWidth(look.viewportWidth);
        MessageSpans current;
        qsizetype chars = 0;
        int gap = 0;
        const auto close = [&](int nextGap) {
            if (!current.isEmpty()) {
                Piece piece;
                piece.options = look;
                piece.options.spans = std::move(current);
                piece.options.trailingTimestamp = nullptr;
                piece.options.toggle = MessageTextPart::Toggle::none;
                // Pieces keep their own documents: the shared layouts hold texts of rows, not parts of one.
                piece.options.layouts = nullptr;
                piece.chars = chars;
                piece.gapBefore = gap;
                _pieces.push_back(std::move(piece));
            }
            current = {};
            chars = 0;
            gap = nextGap;
        };
        for (const MessageSpan& span : spans) {
            const bool isGap = span.kind == MessageSpanKind::gap || span.kind == MessageSpanKind::listGap;
            if (isGap && chars >= kPieceChars) {
                close(qRound(span.kind == MessageSpanKind::listGap ? spacing.listGap() : spacing.paragraphGap));
                continue;
            }
            MessageSpan rest = span;
            // A paragraph far longer than a piece is cut between graphemes (never inside what taps).
            // Each cut looks at a window past the piece's length only: copying what is left after
            // every cut would move a log of megabytes hundreds of times over.
            qsizetype from = 0;
            while (!isGap && chars + (rest.text.size() - from) > 4 * kPieceChars) {
                MessageSpan window = rest;
                window.text = rest.text.mid(from, 2 * kPieceChars);
                MessageSpansHead head = messageSpansHead({window}, std::max<qsizetype>(kPieceChars, 1), 1 << 30);
                if (head.spans.isEmpty() || !head.cut)
                    break;
                const qsizetype taken = head.spans.front().text.size();
                current.append(head.spans);
                chars += taken;
                close(0);
                from += taken;
            }
            if (from > 0)
                rest.text = rest.text.mid(from);
            current.push_back(rest);
            chars += rest.text.size();
        }
        close(0);
        Piece& last = _pieces.back();
        last.options.trailingTimestamp = look.trailingTimestamp;
        last.options.toggle = look.toggle;
        _accessible = messageTextAccessible(spans) +
                      (look.toggle != MessageTextPart::Toggle::none ? QStringLiteral("\nshow less") : QString());
    }

    ~PiecewiseMessageText() override
    {
        _next.cancel();
        _wantedTurn.cancel();
    }

    static bool wanted(const MessageSpans& spans)
    {
        qsizetype chars = 0;
        for (const MessageSpan& span : spans)
            if ((chars += span.text.size()) > 2 * kPieceChars)
                return true;
        return false;
    }

    QSize layout(int width) override
    {
        if (width != _width) {
            _width = width;
            for (Piece& piece : _pieces)
                if (piece.part)
                    piece.part->layout(width);
        }
        // The first pieces at once: what the expanded text shows first is there when it shows.
        while (_built < int(_pieces.size()) && _built < kPiecesAtOnce)
            buildNext();
        place();
        scheduleNext();
        return _size;
    }
    QSize size() const override { return _size; }
    void paint(QPainter& painter, QPoint origin) const override
    {
        const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
        bool missing = false;
        for (std::size_t i = 0; i < _pieces.size(); ++i) {
            const Piece& piece = _pieces[i];
            const QPoint at = origin + QPoint(0, piece.top);
            if (!clip.isNull() && at.y() > clip.bottom())
                break;
            if (!clip.isNull() && !clip.intersects(QRectF(at, QSizeF(std::max(_size.width(), 1), std::max(piece.height, 1)))))
                continue;
            if (piece.part) {
                piece.part->paint(painter, at);
            } else if (std::find(_wanted.begin(), _wanted.end(), i) == _wanted.end()) {
                _wanted.push_back(i);
                missing = true;
            }
        }
        if (missing && !_wantedTurn.isActive())
            _wantedTurn = nextTurn(_buildWanted);
    }
    ContentPointerResult mouseMove(QPoint local) override
    {
        Piece* piece = pieceAt(local.y());
        if (piece != _hovered && _hovered && _hovered->part)
            _hovered->part->mouseLeave();
        _hovered = piece;
        return piece ? piece->part->mouseMove(local - QPoint(0, piece->top)) : ContentPointerResult{};
    }
    ContentPointerResult mousePress(QPoint local, Qt::MouseButton button) override
    {
        _pressed = pieceAt(local.y());
        return _pressed ? _pressed->part->mousePress(local - QPoint(0, _pressed->top), button) : ContentPointerResult{};
    }
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override
    {
        Piece* piece = std::exchange(_pressed, nullptr);
        return piece ? piece->part->mouseRelease(local - QPoint(0, piece->top), button) : ContentPointerResult{};
    }
    void mouseLeave() override
    {
        if (_hovered && _hovered->part)
            _hovered->part->mouseLeave();
        _hovered = nullptr;
    }
    QString accessibleText() const override { return _accessible; }

    int pieceCount() const { return int(_pieces.size()); }
    int builtCount() const { return _built; }

private:
    static QString messageTextAccessible(const MessageSpans& spans)
    {
        QString text;
        for (const MessageSpan& span : spans) {
            if (span.kind == MessageSpanKind::lockIcon)
                continue;
            if (span.kind == MessageSpanKind::gap || span.kind == MessageSpanKind::listGap)
                text += QStringLiteral("\n\n");
            else
                text += span.semanticsLabel.isEmpty() ? span.text : span.semanticsLabel;
        }
        return text;
    }

    static TimerHandle nextTurn(std::function<void()> run) { return Scheduler::instance().singleShot(0, std::move(run)); }

    // The pieces a paint met unbuilt first, then the first not built.
    void buildNext()
    {
        std::size_t index = _pieces.size();
        while (!_wanted.empty() && index == _pieces.size()) {
            const std::size_t wanted = _wanted.front();
            _wanted.erase(_wanted.begin());
            if (wanted < _pieces.size() && !_pieces[wanted].part)
                index = wanted;
        }
        while (index == _pieces.size() && _firstUnbuilt < _pieces.size()) {
            if (!_pieces[_firstUnbuilt].part)
                index = _firstUnbuilt;
            else
                ++_firstUnbuilt;
        }
        if (index == _pieces.size())
            return;
        Piece& piece = _pieces[index];
        piece.part = std::make_unique<MessageTextPart>(piece.options, _tokens);
        adopt(*piece.part);
        piece.part->layout(std::max(_width, 1));
        ++_built;
    }

    // Builds what the last paints met unbuilt, and shows it.
    void buildWanted()
    {
        _wantedTurn = {};
        if (_wanted.empty())
            return;
        while (!_wanted.empty())
            buildNext();
        place();
        notifySizeChanged();
        requestUpdate();
    }

    // Tops of the pieces built; the rest at the height per character seen so far.
    void place()
    {
        int y = 0;
        int width = 0;
        qint64 builtChars = 0;
        qint64 builtHeight = 0;
        for (const Piece& piece : _pieces) {
            if (piece.part) {
                width = std::max(width, piece.part->size().width());
                builtChars += piece.chars;
                builtHeight += piece.part->size().height();
            }
        }
        // Pieces not built yet stand at their estimated heights, so a built one further down has
        // its place and a paint there knows which piece it needs.
        for (Piece& piece : _pieces) {
            y += piece.gapBefore;
            piece.top = y;
            if (piece.part)
                piece.height = piece.part->size().height();
            else
                piece.height = builtChars > 0 ? int(piece.chars * builtHeight / builtChars) : 0;
            y += piece.height;
        }
        _size = QSize(width, y);
    }

    void scheduleNext()
    {
        if (_built >= int(_pieces.size()) || _next.isActive())
            return;
        _next = nextTurn([this] {
            _next = {};
            buildNext();
            place();
            notifySizeChanged();
            requestUpdate();
            scheduleNext();
        });
    }

    Piece* pieceAt(int y)
    {
        Piece* found = nullptr;
        for (Piece& piece : _pieces) {
            if (piece.top > y)
                break;
            found = piece.part ? &piece : nullptr;
        }
        return found;
    }

    AppTokens _tokens;
    std::vector<Piece> _pieces;
    int _built = 0;
    std::size_t _firstUnbuilt = 0;
    // Asked for by paint, which is const: what it met unbuilt and the turn that builds it.
    mutable std::vector<std::size_t> _wanted;
    mutable TimerHandle _wantedTurn;
    std::function<void()> _buildWanted = [this] { buildWanted(); };
    int _width = 0;
    QSize _size;
    QString _accessible;
    Piece* _hovered = nullptr;
    Piece* _pressed = nullptr;
    TimerHandle _next;
};

// Message text that collapses when long: plain text to ten lines (more than
// 500 characters, or taller than ten lines by more than 5), Markdown prose of
// more than 700 characters to 220 points. One expanded flag serves both.
class CollapsibleMessageText final : public MessageContentView
{
public:
    enum class Mode { text, markdown };

    CollapsibleMessageText(Mode mode, const MessageContentInput& input, QString measuredText,
                           std::shared_ptr<MessageContentView> trailing)
        : _mode(mode), _input(input), _measuredText(std::move(measuredText)), _trailing(std::move(trailing)),
          _expanded(input.state.expanded)
    {
        if (_input.previews) {
            _connection = QObject::connect(_input.previews, &InternalLinkPreviews::previewChanged,
                                           [this](const InternalLinkTarget& target) {
                                               if (!_watched.contains(target))
                                                   return;
                                               forgetSpans();
                                               _part.reset(); // built from the old spans
                                               _pieces.reset();
                                               if (_width > 0)
                                                   layout(_width);
                                               notifySizeChanged();
                                           });
        }
    }

    ~CollapsibleMessageText() override { QObject::disconnect(_connection); }

protected:
    void heldToggleTapped() override
    {
        // The tapped part is still on the stack: keep it until the next toggle.
        _retired = std::move(_part);
        _retiredPieces = std::move(_pieces);
        _expanded = !_expanded;
        if (MessageContentHost* row = host())
            row->contentExpandedChanged(_expanded);
        layout(_width);
        notifySizeChanged();
    }

public:

    QSize layout(int width) override
    {
        _width = width;
        bool isLong = false;
        if (_mode == Mode::text && _measuredText.size() > kLongTextChars) {
            // Long by its length alone: never measured whole.
            isLong = true;
        } else if (_mode == Mode::text) {
            // The uncollapsed part tells whether the text is long; when it is not, it is the part shown,
            // so a short text is built and laid out once.
            std::unique_ptr<MessageTextPart> plain;
            if (!_part || _builtLong != false)
                plain = std::make_unique<MessageTextPart>(options(wholeSpans(), _trailing), _input.tokens);
            MessageTextPart& full = plain ? *plain : *_part;
            const QSize plainSize = full.layout(width);
            isLong = full.fullTextHeight() > full.heightOfLines(kCollapsedTextLines) + 5;
            _isLong = isLong;
            if (!isLong) {
                if (plain)
                    _part = std::move(plain);
                _builtLong = false;
                return plainSize;
            }
        } else {
            isLong = _measuredText.size() > kMarkdownCollapseChars;
        }
        _isLong = isLong;
        const qsizetype headChars = isLong && !_expanded ? collapsedHeadChars(width) : 0;
        // A part already built for this state is laid out again at the new width.
        if ((!_part && !_pieces) || _builtLong != isLong || _builtExpanded != _expanded ||
            _builtHeadChars != headChars) {
            MessageTextPart::Options opts;
            if (isLong && !_expanded) {
                // Only the head the collapsed text can show is built and laid out.
                MessageSpansHead head = messageSpansHead(leadSpans(headChars), headChars, collapsedHeadLines());
                opts = options(std::move(head.spans), _trailing);
                opts.truncated = head.cut;
                opts.toggle = MessageTextPart::Toggle::viewMore;
                if (_mode == Mode::text)
                    opts.maxLines = kCollapsedTextLines;
                else
                    opts.clipHeight = kMarkdownCollapsedHeight;
            } else {
                opts = options(wholeSpans(), _trailing);
                if (isLong)
                    opts.toggle = MessageTextPart::Toggle::showLess;
            }
            _pieces.reset();
            if (isLong && _expanded && PiecewiseMessageText::wanted(opts.spans)) {
                // A very long text expands in pieces, built between frames.
                _pieces = std::make_unique<PiecewiseMessageText>(opts.spans, opts, _input.tokens);
                adopt(*_pieces);
                _part.reset();
                _builtLong = isLong;
                _builtExpanded = _expanded;
                _builtHeadChars = headChars;
                return _pieces->layout(width);
            }
            _part = std::make_unique<MessageTextPart>(std::move(opts), _input.tokens);
            _builtLong = isLong;
            _builtExpanded = _expanded;
            _builtHeadChars = headChars;
            adopt(*_part);
        }
        if (_pieces)
            return _pieces->layout(width);
        return _part->layout(width);
    }

    QSize size() const override { return shown() ? shown()->size() : QSize(); }
    void paint(QPainter& painter, QPoint origin) const override
    {
        if (shown())
            shown()->paint(painter, origin);
    }
    ContentPointerResult mouseMove(QPoint local) override
    {
        return shown() ? shown()->mouseMove(local) : ContentPointerResult{};
    }
    ContentPointerResult mousePress(QPoint local, Qt::MouseButton button) override
    {
        return shown() ? shown()->mousePress(local, button) : ContentPointerResult{};
    }
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override
    {
        return shown() ? shown()->mouseRelease(local, button) : ContentPointerResult{};
    }
    void mouseLeave() override
    {
        if (shown())
            shown()->mouseLeave();
    }
    QString accessibleText() const override
    {
        if (shown())
            return shown()->accessibleText();
        // Not laid out yet: a long text reads as the head it will show.
        if (_measuredText.size() > kLeadFrom) {
            const qsizetype headChars = collapsedHeadChars(kUnlaidWidth);
            return messageSpansText(messageSpansHead(leadSpans(headChars), headChars, collapsedHeadLines()).spans);
        }
        return messageSpansText(wholeSpans());
    }

    bool mayOutliveItsRow() const override { return true; }
    bool isLong() const { return _isLong; }
    bool isExpanded() const { return _expanded; }
    const MessageTextPart* textPart() const { return _part.get(); }

private:
    MessageContentView* shown() const
    {
        return _pieces ? static_cast<MessageContentView*>(_pieces.get()) : _part.get();
    }

public:

private:
    // Lines of the collapsed head: one past the ten shown, or what 220 points hold at the smallest line.
    int collapsedHeadLines() const
    {
        return _mode == Mode::text ? kCollapsedTextLines + 1 : kMarkdownCollapsedHeight / 10 + 2;
    }

    // Characters enough to fill those lines at `width` (at least 2 pixels a character), by steps
    // of 128 pixels so a small resize lays the same head out again instead of cutting another.
    qsizetype collapsedHeadChars(int width) const
    {
        const int stepped = (std::max(width, 1) + 127) / 128 * 128;
        return qsizetype(collapsedHeadLines() + 1) * (stepped / 2 + 1);
    }

    MessageTextPart::Options options(MessageSpans spans, std::shared_ptr<MessageContentView> trailing) const
    {
        MessageTextPart::Options opts;
        opts.spans = std::move(spans);
        opts.isOwn = _input.isOwn;
        opts.viewportWidth = _input.viewportWidth;
        opts.markdownToggle = _mode == Mode::markdown;
        opts.trailingTimestamp = std::move(trailing);
        opts.roomId = _input.message.roomId.value_or(QString());
        opts.actions = _input.actions;
        opts.layouts = _input.textLayouts;
        return opts;
    }

    MessageTextContext spanContext() const
    {
        MessageTextContext context;
        const MessageContentPeople& people = _input.people;
        for (const ChatParticipant& participant : people.participants)
            context.participants.push_back({participant.name, participant.id});
        context.currentUserName = people.currentUserName.isEmpty() ? QStringLiteral("Me") : people.currentUserName;
        context.mentions = _input.message.mentions;
        context.isEventNote = _input.message.isEventNote();
        if (context.isEventNote)
            context.eventNoteRuns =
                eventNoteRuns(_input.message.content, eventNotePeople(_input.message, people.participants));
        const AgentViewer viewer{people.ownAssistantId, people.ownAssistantName, people.viewerUserId, std::nullopt};
        context.tokenName = [viewer](const QString& id, const QString& kind, const QString& label) {
            return kind == QLatin1String("user") ? agentLabelForViewer(id, label, viewer) : label;
        };
        if (_input.previews) {
            InternalLinkPreviews* previews = _input.previews;
            context.isLocked = [this, previews](const InternalLinkTarget& target) {
                _watched.insert(target);
                return previews->isLocked(target);
            };
        }
        if (_mode == Mode::text)
            context.highlightLinksForCopy =
                _input.state.isHighlighted && messageUrlRegex().match(_input.message.content).hasMatch();
        return context;
    }

    // The spans of the whole text, built when first needed (a long text collapsed never needs them).
    const MessageSpans& wholeSpans() const
    {
        if (!_spans) {
            const MessageTextContext context = spanContext();
            if (_mode == Mode::text)
                _spans = messageContentSpans(_input.message.content, context);
            else
                _spans = markdownBodySpans(renderTokensForMarkdown(_measuredText, context.tokenName), context);
        }
        return *_spans;
    }

    // Spans that begin as the whole text's do, enough for a head of `headChars`:
    // of a leading part when the text is long, else the whole text's.
    const MessageSpans& leadSpans(qsizetype headChars) const
    {
        if (_spans || _measuredText.size() <= kLeadFrom)
            return wholeSpans();
        if (_lead && _leadChars >= headChars)
            return *_lead;
        // Read for twice the head asked, so a window widening a little reads no further.
        const qsizetype chars = std::max(headChars, 2 * _leadChars);
        const MessageTextContext context = spanContext();
        _lead = _mode == Mode::text ? messageContentLeadSpans(_input.message.content, context, chars)
                                    : markdownBodyLeadSpans(_measuredText, context, chars, context.tokenName);
        if (!_lead)
            return wholeSpans();
        _leadChars = chars;
        return *_lead;
    }

    void forgetSpans()
    {
        _watched.clear();
        _spans.reset();
        _lead.reset();
        _leadChars = 0;
    }

    // Texts longer than this show their collapsed head from a leading part's spans.
    static constexpr qsizetype kLeadFrom = 16384;
    // The width a head is cut for before the first layout.
    static constexpr int kUnlaidWidth = 600;

    Mode _mode;
    MessageContentInput _input;
    QString _measuredText;
    std::shared_ptr<MessageContentView> _trailing;
    bool _expanded = false;
    bool _isLong = false;
    // What `_part` was built for: a long text, and expanded.
    std::optional<bool> _builtLong;
    bool _builtExpanded = false;
    qsizetype _builtHeadChars = 0;
    int _width = 0;
    mutable std::optional<MessageSpans> _spans;
    mutable std::optional<MessageSpans> _lead;
    mutable qsizetype _leadChars = 0;
    mutable QSet<InternalLinkTarget> _watched;
    std::unique_ptr<MessageTextPart> _part;
    std::unique_ptr<MessageTextPart> _retired;
    // A very long text expanded: its pieces instead of `_part`.
    std::unique_ptr<PiecewiseMessageText> _pieces;
    std::unique_ptr<PiecewiseMessageText> _retiredPieces;
    QMetaObject::Connection _connection;
};

// A reply that was only its answered wait record: nothing at all.
class EmptyMessageContent final : public MessageContentView
{
public:
    QSize layout(int) override { return {}; }
    QSize size() const override { return {}; }
    void paint(QPainter&, QPoint) const override {}
    QString accessibleText() const override { return {}; }
};

std::unique_ptr<MessageContentView> contentTruncatableText(const MessageContentInput& input, bool withTime)
{
    return std::make_unique<CollapsibleMessageText>(CollapsibleMessageText::Mode::text, input, input.message.content,
                                                    withTime ? input.trailingTimestamp : nullptr);
}

std::unique_ptr<MessageContentView> contentMarkdown(const MessageContentInput& input, bool agentReply)
{
    const QString prose = contentWithoutWaitRecord(input.message.content, input.message.aiContext);
    if (agentReply && prose.trimmed().isEmpty() && prose.size() != input.message.content.size())
        return std::make_unique<EmptyMessageContent>();
    return std::make_unique<CollapsibleMessageText>(CollapsibleMessageText::Mode::markdown, input, prose, nullptr);
}

} // namespace

std::unique_ptr<MessageContentView> buildAgentProseContent(const MessageContentInput& input, const QString& prose)
{
    return std::make_unique<CollapsibleMessageText>(CollapsibleMessageText::Mode::markdown, input, prose, nullptr);
}

namespace {

// The time and delivery mark after an image caption, in the bubble's text ink.
std::shared_ptr<MessageContentView> imageCaptionTimestamp(const MessageContentInput& input)
{
    const QColor ink = input.isOwn && input.state.ownTextColor ? *input.state.ownTextColor
                                                               : input.tokens.color(ColorRole::TextPrimary);
    QFont font = input.tokens.bodyFont;
    font.setPixelSize(12);
    const QString time = messageTimeOfDay(input.message.createdAt);
    QList<MessageMetaItem> items{MessageMetaItem::space(6)};
    items.append({MessageMetaItem::text, QFontMetricsF(font).horizontalAdvance(time), time, MessageMark::check,
                  withOpacity(ink, 0.6)});
    if (input.statusMark != StatusMark::none) {
        MessageMetaItem mark{MessageMetaItem::mark, 14};
        mark.glyphSize = 14;
        mark.color = withOpacity(ink, 0.7);
        switch (input.statusMark) {
        case StatusMark::clock: mark.glyph = MessageMark::clock; break;
        case StatusMark::failed: mark.glyph = MessageMark::alertCircle; break;
        case StatusMark::delivered: mark.glyph = MessageMark::doubleCheck; break;
        case StatusMark::read:
            mark.glyph = MessageMark::doubleCheck;
            mark.color = QColor::fromRgba(0xFF53BDEB);
            break;
        default: mark.glyph = MessageMark::check; break;
        }
        items.append(MessageMetaItem::space(4));
        items.append(mark);
    }
    auto part = std::make_shared<MessageMetaPart>();
    part->setItems(items);
    return part;
}

// A web link's card: the full card of a pure-link message, or the text with
// the compact card under it. A tap routes in the app first, else opens outside.
std::unique_ptr<MessageContentView> contentLinkPreview(const MessageContentInput& input, LinkPreviewCard::Form form,
                                                       const QString& url)
{
    const MessageContentActions actions = input.actions;
    auto open = [actions](const QString& address) {
        if (actions.routeInApp && actions.routeInApp(address))
            return true;
        return actions.openExternal ? actions.openExternal(address) : openExternalLink(address);
    };
    std::unique_ptr<MessageContentView> text;
    if (form == LinkPreviewCard::Form::compact)
        text = contentTruncatableText(input, true);
    else if (!QUrl(url, QUrl::StrictMode).isValid())
        return contentTruncatableText(input, false);
    return std::make_unique<LinkPreviewCard>(form, url, input.isOwn, input.tokens, input.viewportWidth, input.media,
                                             std::move(open), std::move(text));
}

std::unique_ptr<MessageContentView> contentImage(const MessageContentInput& input)
{
    std::unique_ptr<MessageContentView> caption;
    if (ImageMessageContent::hasCaption(input.message)) {
        // An album's caption carries no time; a single picture's ends with it.
        const bool album = input.albumMessages.size() >= 2;
        MessageContentInput captionInput = input;
        captionInput.trailingTimestamp = album ? nullptr : imageCaptionTimestamp(input);
        caption = contentTruncatableText(captionInput, !album);
    }
    return std::make_unique<ImageMessageContent>(input, std::move(caption));
}

// A video's caption ends with the time; a video note without one has the time row under it.
std::unique_ptr<MessageContentView> contentVideo(const MessageContentInput& input)
{
    std::unique_ptr<MessageContentView> caption;
    std::shared_ptr<MessageContentView> timeRow;
    if (videoMessageHasCaption(input.message)) {
        MessageContentInput captionInput = input;
        captionInput.trailingTimestamp = imageCaptionTimestamp(input);
        caption = contentTruncatableText(captionInput, true);
    } else if (input.message.isVideoNote()) {
        timeRow = imageCaptionTimestamp(input);
    }
    return buildVideoMessageContent(input, std::move(caption), std::move(timeRow));
}

} // namespace

namespace {

// Accepting a plan: one task per step; the outcome in the snack bar.
QCoro::Task<bool> contentWizardCreatePlan(PlanProposal plan, std::optional<QString> creatorId, PlanTaskCreator createTask,
                                          std::function<void(const QString&)> showSnackBar)
{
    if (!creatorId)
        co_return false;
    const PlanCreationOutcome outcome =
        co_await createPlanTasks(std::move(plan), *creatorId, Clock::instance().now(), std::move(createTask));
    if (showSnackBar)
        showSnackBar(outcome.message);
    co_return outcome.succeeded;
}

// Routes "document:<id>" or "task:<id>" inside the app, else opens the item beside the chat.
void contentWizardOpenItem(const MessageContentActions& actions, const QString& scheme, const QString& id)
{
    const std::optional<QString> route = bodyLinkRoute(scheme + id);
    if (route && actions.routeInApp && actions.routeInApp(*route))
        return;
    const auto& open = scheme == QLatin1String("task:") ? actions.openTask : actions.openDocument;
    if (open)
        open(id);
}

std::unique_ptr<MessageContentView> contentWizard(const MessageContentInput& input)
{
    const MessageContentActions actions = input.actions;
    DynamicAIChatMessage::Actions wizard;
    const std::optional<QString> creatorId = input.people.viewerUserId;
    wizard.planCreator = [creatorId, actions](PlanProposal plan) {
        return contentWizardCreatePlan(std::move(plan), creatorId, actions.createTask, actions.showSnackBar);
    };
    wizard.openDocument = [actions](const QString& id) { contentWizardOpenItem(actions, QStringLiteral("document:"), id); };
    wizard.openTask = [actions](const QString& id) { contentWizardOpenItem(actions, QStringLiteral("task:"), id); };
    wizard.openWeb = [actions](const QString& address, bool external) {
        if (!external)
            openInAppBrowser(QUrl(address));
        else if (actions.openExternal)
            actions.openExternal(address);
        else
            openExternalLink(address);
    };
    auto* message = new DynamicAIChatMessage(*input.message.aiMessageContent, wizard);
    if (const auto reply = actions.sendReply)
        QObject::connect(message, &DynamicAIChatMessage::optionSelected, message, reply);
    return std::make_unique<WidgetMessageContent>(nullptr, message, 0);
}

// The content of the message type alone.
std::unique_ptr<MessageContentView> contentByType(const MessageContentInput& input,
                                                  std::unique_ptr<MessageContentView>* previous)
{
    using K = MessageContentKind;
    const MessageContentChoice choice = chooseMessageContent(input.message);
    // Cards other features draw, through their hooks.
    QWidget* card = nullptr;
    if (choice.kind == K::poll && input.actions.pollCard)
        card = input.actions.pollCard(input.message);
    else if (choice.kind == K::prReview && input.actions.prReviewCard)
        card = input.actions.prReviewCard(input.message, choice.value);
    if (card)
        return std::make_unique<WidgetMessageContent>(nullptr, card, 0);
    // Views of other rows fall back to the text until they exist.
    switch (choice.kind) {
    case K::text: return contentTruncatableText(input, true);
    case K::linkPreviewWithCaption:
        return contentLinkPreview(input, LinkPreviewCard::Form::compact, choice.value);
    case K::linkPreview:
        return contentLinkPreview(input, LinkPreviewCard::Form::full, pureLinkText(input.message.content));
    case K::systemMarkdown: return contentMarkdown(input, false);
    case K::agentMarkdown:
    case K::agentToolCalls: return contentMarkdown(input, true);
    case K::agentGenerating:
        return std::make_unique<WidgetMessageContent>(nullptr, buildInlineMentionGeneratingBlock(input), 0);
    case K::image: return contentImage(input);
    case K::wizard: return contentWizard(input);
    case K::fileWithCaption: return buildFileMessageContent(input, true, previous);
    case K::file: return buildFileMessageContent(input, false, previous);
    case K::audioPlayer: return buildAudioMessageContent(input, false);
    case K::audioMessage: return buildAudioMessageContent(input, true);
    case K::video: return contentVideo(input);
    case K::textWithoutTime: break;
    // Without its card (the screen draws it), a review's message reads as text.
    case K::prReview: break;
    case K::poll: return buildPollContent(input);
    }
    return contentTruncatableText(input, false);
}

} // namespace

std::unique_ptr<MessageContentView> buildMessageContent(const MessageContentInput& input,
                                                        std::unique_ptr<MessageContentView>* previous)
{
    const ChatMessage& m = input.message;
    bool decisionsShown = false;
    if (isAgentActor(m.actorKind)) {
        AgentMessageBody body = buildAgentMessageBody(input);
        decisionsShown = body.plan.decisionsShown;
        if (body.widget || body.prose) {
            std::unique_ptr<MessageContentView> prose;
            if (body.prose && !isWendoThinkingPlaceholder(m.content))
                prose = contentMarkdown(input, true);
            if (!body.widget)
                return prose ? std::move(prose) : std::make_unique<EmptyMessageContent>();
            return std::make_unique<WidgetMessageContent>(std::move(prose), body.widget, 4);
        }
    } else if (input.actions.meetingProposalCard) {
        if (QWidget* card = input.actions.meetingProposalCard(m)) {
            QWidget* decisions = buildDecisionParts(input);
            if (!decisions)
                return std::make_unique<WidgetMessageContent>(nullptr, card, 0);
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(4);
            layout->addWidget(card, 0, Qt::AlignLeft);
            layout->addWidget(decisions, 0, Qt::AlignLeft);
            return std::make_unique<WidgetMessageContent>(nullptr, column, 0);
        }
    }
    const bool hadPrevious = previous && *previous;
    std::unique_ptr<MessageContentView> content = contentByType(input, previous);
    if (!decisionsShown) {
        if (QWidget* decisions = buildDecisionParts(input)) {
            // A part above another's widget never shows its own, as a new one would not.
            if (QWidget* own = hadPrevious && !*previous ? content->childWidget() : nullptr) {
                own->hide();
                own->setParent(nullptr);
            }
            return std::make_unique<WidgetMessageContent>(std::move(content), decisions, 8);
        }
    }
    return content;
}

} // namespace tolvik
