#pragma once

#include "core/theme/apple_typography.h"
#include "core/layout/chat_transcript_spacing.h"
#include "models/chat/messages/message_text_spans.h"
#include "utils/time/clock.h"
#include "widgets/chat/transcript/message_content_view.h"

#include <QRect>

#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class MessageTextLayouts;
class MessageTextPartLayout;
struct MessageTextLook;

// What a screen reader reads for message text spans: the lock glyphs left out, a paragraph or
// list gap as a blank line, a span's label where it has one.
QString messageSpansAccessibleText(const MessageSpans& spans);

// Runs one tap of message text: inside the app first, outside only http,
// https and mailto.
void runMessageTap(const MessageSpanTap& tap, const MessageContentActions& actions, const QString& roomId);

// Message text drawn from spans: laid out run by run (never rich text), with
// anchors carrying span keys. Taps on release; a task or
// document link shows its card after 400 ms of rest and its panel after a
// 500 ms press. Optionally collapsed (to lines or a height) with a fade and a
// "view more" / "show less" toggle, whose tap the part holding it hears; the trailing time sits at the end of the
// last line, or at the end of the toggle row when collapsed.
class MessageTextPart final : public MessageContentView
{
public:
    enum class Toggle { none, viewMore, showLess };

    struct Options
    {
        MessageSpans spans;
        bool isOwn = false;
        int viewportWidth = 1280;
        // Collapsed to this many lines or this height (with the fade).
        std::optional<int> maxLines;
        std::optional<int> clipHeight;
        // The spans are only the head of a longer text: shown clipped (faded) whatever their height.
        bool truncated = false;
        Toggle toggle = Toggle::none;
        // The Markdown toggle's smaller look (12, weight 500) instead of the text's (13, 600).
        bool markdownToggle = false;
        std::shared_ptr<MessageContentView> trailingTimestamp;
        QString roomId;
        MessageContentActions actions;
        // Event notes: each line centred across the whole width.
        bool centered = false;
        // Notices: their own text style instead of the chat body's.
        std::optional<TextStyle> look;
        // The transcript's laid-out texts, shared by its rows; none: this part lays out its own.
        std::shared_ptr<MessageTextLayouts> layouts;
        // Layouts of these spans made beforehand (off the GUI thread), taken at their widths.
        std::vector<std::shared_ptr<const MessageTextPartLayout>> prepared;
        // What a layout made beforehand measured, its layout let go: the part takes this size at
        // that width (without a toggle or a time) and lays the text out again only when drawn.
        struct Measured
        {
            int width = 0;       // the width asked for
            int layoutWidth = 0; // the width laid out at (a right-to-left text hugs its lines)
            int height = 0;
            int idealWidth = 0;
        };
        std::optional<Measured> measured;
    };

    static constexpr int kHoverDelayMs = 400;
    static constexpr int kLongPressMs = 500;

    MessageTextPart(Options options, AppTokens tokens);
    ~MessageTextPart() override;

    QSize layout(int width) override;
    QSize size() const override { return _size; }
    void paint(QPainter& painter, QPoint origin) const override;
    ContentPointerResult mouseMove(QPoint local) override;
    ContentPointerResult mousePress(QPoint local, Qt::MouseButton button) override;
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override;
    void mouseLeave() override;
    QString accessibleText() const override;

    // Characters laid out by every part so far (shared layouts taken from
    // `layouts` not counted): what measuring a row costs, for tests and benches.
    static qint64 charactersBuilt();

    // What the text is laid out with besides its spans and width: for layouts made beforehand.
    MessageTextLook textLook() const;

    // Layout facts, for measuring and tests.
    int fullTextHeight() const { return _fullHeight; }
    // The width of the longest line at the last layout.
    int idealWidth() const;
    int lineCount() const;
    // The height of the first `lines` lines; the full height when there are fewer.
    int heightOfLines(int lines) const;
    // The span key at a point, or empty.
    QString keyAt(QPoint local) const;
    // Where the toggle and the trailing time were placed (empty when absent).
    QRect toggleRect() const { return _toggleRect; }
    QRect timestampRect() const { return _timestampRect; }
    const MessageSpans& spans() const { return _options.spans; }
    // Full text (not collapsed, not on a sheet, not Markdown) selects by dragging.
    bool isSelectable() const;
    // The dragged selection as plain text; empty without one.
    QString selectedText() const override;
    void clearSelection() override;
    // Selects the whole text when it is selectable.
    void selectAll();
    // Lets the laid-out text go, keeping its size: it is laid out again, at the same width, when
    // next drawn or hit. For parts whose layouts nobody shares.
    void releaseLayout();
    bool hasLayout() const { return _layout != nullptr; }

private:
    // Built at the first layout's width (or taken from the shared layouts); earlier readers get it unwrapped.
    void buildLayout(int width) const;
    const MessageTextPartLayout& textLayout() const;
    const MessageSpan* spanForKey(const QString& key) const;
    QString toggleText() const;
    QFont toggleFont() const;
    void cancelTimers();

    Options _options;
    AppTokens _tokens;
    ChatTranscriptSpacing _spacing;
    // Never changed once built: shared with other rows when it came from `layouts`.
    mutable std::shared_ptr<const MessageTextPartLayout> _layout;
    int _layoutFor = -1; // the width last asked for: a right-to-left text is laid out at its own
    int _releasedWidth = -1; // the width a let-go layout had
    QSize _size;
    int _textHeight = 0; // shown height of the text (clipped when collapsed)
    int _fullHeight = 0;
    bool _clipped = false;
    QRect _toggleRect;
    QRect _timestampRect;
    QString _hoverKey;
    QString _pressKey;
    bool _pressConsumed = false;
    TimerHandle _hoverTimer;
    TimerHandle _pressTimer;
    bool _previewShown = false;
    bool _selecting = false;
    int _selectionAnchor = -1;
    int _selectionCursor = -1;
};

// The centred text of an event note whose people's names open their contact sheets.
std::unique_ptr<MessageTextPart> makeEventNoteText(const ChatMessage& message, const QList<ChatParticipant>& participants,
                                                   AppTokens tokens, MessageContentActions actions, int viewportWidth,
                                                   std::optional<TextStyle> look = std::nullopt);

} // namespace tolvik
