#include "widgets/chat/transcript/message_content_view.h"

#include "core/assistant/agent_label.h"
#include "core/chat/chat_wire_readers.h"
#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "models/chat/messages/message_content_kind.h"
#include "models/chat/messages/message_text_spans.h"
#include "models/chat/messages/event_note_people.h"
#include "models/chat/links/internal_link_previews.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "widgets/chat/agents/agent_message_body.h"
#include "widgets/chat/media/audio_message_content.h"
#include "widgets/chat/agents/dynamic_ai_chat_message.h"
#include "widgets/chat/media/file_message_content.h"
#include "widgets/chat/media/image_message_content.h"
#include "widgets/chat/transcript/link_preview_card.h"
#include "widgets/chat/transcript/message_meta_part.h"
#include "widgets/chat/transcript/message_text_layouts.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/chat/transcript/message_text_part_layout.h"
#include "widgets/chat/actions/poll_bubble.h"
#include "widgets/chat/media/video_message_content.h"
#include "widgets/chat/agents/widget_message_content.h"
#include "widgets/display/web_link.h"

#include <QUrl>
#include <QVBoxLayout>

#include <QFontMetricsF>
#include <QPainter>
#include <QHash>
#include <QSet>
#include <QThread>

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

// Pieces of about this many characters a very long text is cut into when expanded.
constexpr qsizetype kLongTextPieceChars = 8192;
// Laid-out pieces an expanded text keeps: the first ones (where it opens), the last (its toggle
// and time) and those drawn lately; the others keep their size only, so megabytes of text cost
// their characters, not their glyphs.
constexpr std::size_t kLongTextPiecesKeptAtStart = 4;
constexpr std::size_t kLongTextPiecesKeptDrawn = 24;

// One piece of an expanded very long text, with its layouts at the width it was made for.
struct LongTextPiece
{
    MessageSpans spans;
    qsizetype chars = 0;
    // The space above it: the paragraph or list gap it was split at.
    int gapBefore = 0;
    std::vector<std::shared_ptr<const MessageTextPartLayout>> layouts;
    // What its layout measured, when the layout was let go.
    std::optional<MessageTextPart::Options::Measured> measured;
};

// A very long text made ready to show expanded at one width, off the GUI thread.
struct PreparedLongText
{
    int width = 0;
    std::vector<LongTextPiece> pieces;
    QString accessible;
    // The in-app links asked about while its spans were made, and what each was answered.
    QHash<InternalLinkTarget, bool> asked;
};

// Cuts spans where the text starts a paragraph when it can; a paragraph far longer than a piece
// (a pasted log) is cut between graphemes, never inside what taps.
std::vector<LongTextPiece> cutLongTextPieces(const MessageSpans& spans, int viewportWidth)
{
    const ChatTranscriptSpacing spacing = ChatTranscriptSpacing::atWidth(viewportWidth);
    std::vector<LongTextPiece> pieces;
    MessageSpans current;
    qsizetype chars = 0;
    int gap = 0;
    const auto close = [&](int nextGap) {
        if (!current.isEmpty()) {
            LongTextPiece piece;
            piece.spans = std::move(current);
            piece.chars = chars;
            piece.gapBefore = gap;
            pieces.push_back(std::move(piece));
        }
        current = {};
        chars = 0;
        gap = nextGap;
    };
    for (const MessageSpan& span : spans) {
        const bool isGap = span.kind == MessageSpanKind::gap || span.kind == MessageSpanKind::listGap;
        if (isGap && chars >= kLongTextPieceChars) {
            close(qRound(span.kind == MessageSpanKind::listGap ? spacing.listGap() : spacing.paragraphGap));
            continue;
        }
        MessageSpan rest = span;
        // Each cut looks at a window past the piece's length only: copying what is left after
        // every cut would move a log of megabytes hundreds of times over.
        qsizetype from = 0;
        while (!isGap && chars + (rest.text.size() - from) > 4 * kLongTextPieceChars) {
            MessageSpan window = rest;
            window.text = rest.text.mid(from, 2 * kLongTextPieceChars);
            MessageSpansHead head = messageSpansHead({window}, kLongTextPieceChars, 1 << 30);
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
    return pieces;
}

// What making a long text ready needs, all values: it is read on a pool thread.
struct LongTextRecipe
{
    bool markdown = false;
    QString text;
    MessageTextContext context;
    // Links highlighted for copying when the text holds an address (looked for there, not here).
    bool highlightLinksIfAny = false;
    // What the link locks were answered before; others are asked as open, and noted.
    QHash<InternalLinkTarget, bool> locks;
    MessageTextLook look;
    int width = 0;
    int viewportWidth = 0;
    // Where the made layouts are drawn.
    QThread* drawnOn = nullptr;
};

// On a pool thread: the spans of the whole text, cut into pieces, every piece laid out (on as
// many pool threads as are free).
PreparedLongText prepareLongText(LongTextRecipe recipe)
{
    PreparedLongText prepared;
    prepared.width = recipe.width;
    MessageTextContext context = std::move(recipe.context);
    if (recipe.highlightLinksIfAny)
        context.highlightLinksForCopy = messageUrlRegex().match(recipe.text).hasMatch();
    QHash<InternalLinkTarget, bool>& asked = prepared.asked;
    const QHash<InternalLinkTarget, bool> locks = std::move(recipe.locks);
    if (context.isLocked)
        context.isLocked = [&asked, &locks](const InternalLinkTarget& target) {
            const bool locked = locks.value(target, false);
            asked.insert(target, locked);
            return locked;
        };
    const MessageSpans spans =
        recipe.markdown ? markdownBodySpans(renderTokensForMarkdown(recipe.text, context.tokenName), context)
                        : messageContentSpans(recipe.text, context);
    prepared.accessible = messageSpansAccessibleText(spans);
    prepared.pieces = cutLongTextPieces(spans, recipe.viewportWidth);
    const MessageTextLook& look = recipe.look;
    const int width = std::max(recipe.width, 1);
    QThread* drawnOn = recipe.drawnOn;
    const std::size_t count = prepared.pieces.size();
    runPartsOnPool(qsizetype(count), [&](qsizetype i) {
        LongTextPiece& piece = prepared.pieces[std::size_t(i)];
        std::shared_ptr<MessageTextPartLayout> laidOut = MessageTextPartLayout::build(piece.spans, look, width);
        // A right-to-left text is drawn against its part's right edge: the part hugs its widest
        // line, and lays the text out again at that width.
        const int own = std::min(width, qCeil(laidOut->idealWidth()));
        const bool again = laidOut->hasRightToLeft() && !look.centered && own > 0 && own != width;
        std::shared_ptr<MessageTextPartLayout> hugging =
            again ? MessageTextPartLayout::build(piece.spans, look, own) : nullptr;
        const bool kept = std::size_t(i) < kLongTextPiecesKeptAtStart || std::size_t(i) + 1 == count;
        if (!kept) {
            // Only its size travels: the piece is laid out again where it is drawn.
            const MessageTextPartLayout& shown = hugging ? *hugging : *laidOut;
            piece.measured = MessageTextPart::Options::Measured{width, shown.width(), qCeil(shown.height()),
                                                                qCeil(shown.idealWidth())};
            return;
        }
        laidOut->moveToThread(drawnOn);
        piece.layouts.push_back(std::move(laidOut));
        if (hugging) {
            hugging->moveToThread(drawnOn);
            piece.layouts.push_back(std::move(hugging));
        }
    });
    return prepared;
}

// The whole of a very long text as a column of pieces, each its own text part, made ready off
// the GUI thread at one width: shown whole at once, its height known from the first. The last
// piece carries the toggle and the time.
class PiecewiseMessageText final : public MessageContentView
{
public:
    struct Piece
    {
        std::unique_ptr<MessageTextPart> part;
        qsizetype chars = 0;
        int gapBefore = 0;
        int top = 0;
        int height = 0;
    };

    // `look` is the whole text's options but for its spans.
    PiecewiseMessageText(PreparedLongText prepared, const MessageTextPart::Options& look, const AppTokens& tokens)
        : _width(prepared.width)
    {
        _pieces.reserve(prepared.pieces.size());
        for (std::size_t i = 0; i < prepared.pieces.size(); ++i) {
            LongTextPiece& made = prepared.pieces[i];
            const bool last = i + 1 == prepared.pieces.size();
            MessageTextPart::Options options = look;
            options.spans = std::move(made.spans);
            options.prepared = std::move(made.layouts);
            options.measured = made.measured;
            options.trailingTimestamp = last ? look.trailingTimestamp : nullptr;
            options.toggle = last ? look.toggle : MessageTextPart::Toggle::none;
            // Pieces keep their own layouts: the shared ones hold texts of rows, not parts of one.
            options.layouts = nullptr;
            Piece piece;
            piece.part = std::make_unique<MessageTextPart>(std::move(options), tokens);
            adopt(*piece.part);
            piece.chars = made.chars;
            piece.gapBefore = made.gapBefore;
            _pieces.push_back(std::move(piece));
        }
        _accessible = std::move(prepared.accessible) +
                      (look.toggle != MessageTextPart::Toggle::none ? QStringLiteral("\nshow less") : QString());
        int y = 0;
        int widest = 0;
        for (Piece& piece : _pieces) {
            const QSize size = piece.part->layout(std::max(_width, 1));
            y += piece.gapBefore;
            piece.top = y;
            piece.height = size.height();
            y += piece.height;
            widest = std::max(widest, size.width());
        }
        _size = QSize(widest, y);
    }

    // The width it was made for.
    int width() const { return _width; }

    // Laid out once, at the width it was made for: another width is made ready anew.
    QSize layout(int) override { return _size; }
    QSize size() const override { return _size; }
    void paint(QPainter& painter, QPoint origin) const override
    {
        const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
        for (std::size_t i = 0; i < _pieces.size(); ++i) {
            const Piece& piece = _pieces[i];
            const QPoint at = origin + QPoint(0, piece.top);
            if (!clip.isNull() && at.y() > clip.bottom())
                break;
            if (!clip.isNull() && !clip.intersects(QRectF(at, QSizeF(std::max(_size.width(), 1), std::max(piece.height, 1)))))
                continue;
            piece.part->paint(painter, at);
            noteDrawn(i);
        }
        releaseUndrawn();
    }
    // Pieces holding their layout now, for tests and benches.
    std::size_t laidOutPieces() const
    {
        return std::size_t(std::count_if(_pieces.begin(), _pieces.end(),
                                         [](const Piece& piece) { return piece.part->hasLayout(); }));
    }
    ContentPointerResult mouseMove(QPoint local) override
    {
        // A drag stays with the piece it began in: its selection follows the pointer.
        if (_pressed)
            return _pressed->part->mouseMove(local - QPoint(0, _pressed->top));
        Piece* piece = pieceAt(local.y());
        if (piece != _hovered && _hovered)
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
        if (_hovered)
            _hovered->part->mouseLeave();
        _hovered = nullptr;
    }
    QString accessibleText() const override { return _accessible; }
    QString selectedText() const override
    {
        for (const Piece& piece : _pieces)
            if (QString text = piece.part->selectedText(); !text.isEmpty())
                return text;
        return {};
    }
    void clearSelection() override
    {
        for (Piece& piece : _pieces)
            piece.part->clearSelection();
    }

private:
    // The drawn piece goes to the front of those kept laid out.
    void noteDrawn(std::size_t index) const
    {
        _drawn.erase(std::remove(_drawn.begin(), _drawn.end(), index), _drawn.end());
        _drawn.insert(_drawn.begin(), index);
    }
    // Pieces drawn longest ago let their layouts go (the first and last keep theirs: they are
    // where the text opens and its toggle).
    void releaseUndrawn() const
    {
        while (_drawn.size() > kLongTextPiecesKeptDrawn) {
            const std::size_t index = _drawn.back();
            _drawn.pop_back();
            if (index >= kLongTextPiecesKeptAtStart && index + 1 < _pieces.size() && &_pieces[index] != _pressed
                && &_pieces[index] != _hovered)
                _pieces[index].part->releaseLayout();
        }
    }

    Piece* pieceAt(int y)
    {
        // The last piece whose top is at or above `y`: tops only grow.
        auto after = std::upper_bound(_pieces.begin(), _pieces.end(), y,
                                      [](int at, const Piece& piece) { return at < piece.top; });
        return after == _pieces.begin() ? nullptr : &*std::prev(after);
    }

    std::vector<Piece> _pieces;
    int _width = 0;
    QSize _size;
    QString _accessible;
    Piece* _hovered = nullptr;
    Piece* _pressed = nullptr;
    // Indices of the pieces drawn lately, latest first.
    mutable std::vector<std::size_t> _drawn;
};

// Hears a long text made ready on the pool while the part that asked for it lives.
struct LongTextWaiter
{
    std::function<void(quint64, std::shared_ptr<PreparedLongText>)> arrived;
};

QCoro::Task<void> prepareLongTextFor(std::weak_ptr<LongTextWaiter> waiter, quint64 preparation, LongTextRecipe recipe)
{
    auto job = runOnPool([recipe = std::move(recipe)]() mutable {
        return std::make_shared<PreparedLongText>(prepareLongText(std::move(recipe)));
    });
    std::shared_ptr<PreparedLongText> prepared = co_await std::move(job);
    if (const std::shared_ptr<LongTextWaiter> alive = waiter.lock())
        alive->arrived(preparation, std::move(prepared));
}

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
                                               // An expanded very long text shows its pieces
                                               // until they are made again.
                                               _piecesStale = true;
                                               _preparingFor = 0;
                                               if (_width > 0)
                                                   layout(_width);
                                               notifySizeChanged();
                                           });
        }
    }

    ~CollapsibleMessageText() override { QObject::disconnect(_connection); }

    // Texts past this many characters expand from pieces made ready on the CPU pool.
    static constexpr qsizetype kPreparedFrom = 16384;

protected:
    void heldToggleTapped() override
    {
        // The tapped part is still on the stack: keep it until the next toggle.
        _retired = std::move(_part);
        _retiredPieces = std::move(_pieces);
        _expanded = !_expanded;
        // What was being made for the other state is no longer wanted.
        _preparingFor = 0;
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
        if (isLong && _expanded && _measuredText.size() > kPreparedFrom) {
            // Parsed, cut and laid out on the CPU pool, then shown whole: the window goes on
            // answering meanwhile, and the row's height changes once.
            if (_pieces && !_piecesStale && _pieces->width() == width)
                return _pieces->layout(width);
            prepareExpanded(width);
            // Until then what showed stays: the pieces at their width, or the collapsed head.
            if (_pieces)
                return _pieces->layout(width);
        }
        const bool collapsed = isLong && (!_expanded || _measuredText.size() > kPreparedFrom);
        const qsizetype headChars = collapsed ? collapsedHeadChars(width) : 0;
        // A part already built for this state is laid out again at the new width.
        if (!_part || _builtLong != isLong || _builtExpanded != !collapsed || _builtHeadChars != headChars) {
            MessageTextPart::Options opts;
            if (collapsed) {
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
            _part = std::make_unique<MessageTextPart>(std::move(opts), _input.tokens);
            _builtLong = isLong;
            _builtExpanded = !collapsed;
            _builtHeadChars = headChars;
            adopt(*_part);
        }
        if (!collapsed || !_expanded)
            _pieces.reset();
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
    QString selectedText() const override { return shown() ? shown()->selectedText() : QString(); }
    void clearSelection() override
    {
        if (shown())
            shown()->clearSelection();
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

    // `here`: used on this thread. Else for a pool thread: the previews are not read there (it
    // answers the locks from what it is given), nor the whole text searched for addresses here.
    MessageTextContext spanContext(bool here = true) const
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
        if (_input.previews && !here) {
            context.isLocked = [](const InternalLinkTarget&) { return false; };
        } else if (_input.previews) {
            InternalLinkPreviews* previews = _input.previews;
            context.isLocked = [this, previews](const InternalLinkTarget& target) {
                _watched.insert(target);
                return previews->isLocked(target);
            };
        }
        if (_mode == Mode::text && here)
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

    // Starts making the whole text ready at `width` on the CPU pool, unless that is under way.
    void prepareExpanded(int width)
    {
        if (_preparingFor == width)
            return;
        _preparingFor = width;
        const quint64 preparation = ++_preparations;
        if (!_waiter) {
            _waiter = std::make_shared<LongTextWaiter>();
            _waiter->arrived = [this](quint64 which, std::shared_ptr<PreparedLongText> prepared) {
                expandedArrived(which, std::move(prepared));
            };
        }
        LongTextRecipe recipe;
        recipe.markdown = _mode == Mode::markdown;
        recipe.text = _mode == Mode::text ? _input.message.content : _measuredText;
        recipe.context = spanContext(false);
        recipe.highlightLinksIfAny = _mode == Mode::text && _input.state.isHighlighted;
        for (const InternalLinkTarget& target : std::as_const(_watched))
            recipe.locks.insert(target, _input.previews && _input.previews->isLocked(target));
        recipe.look = MessageTextPart(options({}, nullptr), _input.tokens).textLook();
        recipe.width = width;
        recipe.viewportWidth = _input.viewportWidth;
        recipe.drawnOn = QThread::currentThread();
        spawn(prepareLongTextFor(_waiter, preparation, std::move(recipe)), "making a long text ready to expand");
    }

    void expandedArrived(quint64 preparation, std::shared_ptr<PreparedLongText> prepared)
    {
        if (preparation != _preparations || !_expanded)
            return;
        _preparingFor = 0;
        // A link whose lock was told since it was asked about: made again with what is known now.
        bool stale = false;
        for (auto it = prepared->asked.cbegin(); it != prepared->asked.cend(); ++it) {
            _watched.insert(it.key());
            stale = stale || (_input.previews && _input.previews->isLocked(it.key()) != it.value());
        }
        if (stale) {
            prepareExpanded(prepared->width);
            return;
        }
        MessageTextPart::Options look = options({}, _trailing);
        look.toggle = MessageTextPart::Toggle::showLess;
        _retiredPieces = std::move(_pieces);
        _pieces = std::make_unique<PiecewiseMessageText>(std::move(*prepared), look, _input.tokens);
        adopt(*_pieces);
        _piecesStale = false;
        // Not under a tap now: the collapsed head can go.
        _retired.reset();
        _part.reset();
        _builtLong.reset();
        notifySizeChanged();
        requestUpdate();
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
    // The expanded pieces were made from spans since changed.
    bool _piecesStale = false;
    // The width pieces are being made for (0: none), and which making is the latest.
    int _preparingFor = 0;
    quint64 _preparations = 0;
    std::shared_ptr<LongTextWaiter> _waiter;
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
    QFont font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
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
