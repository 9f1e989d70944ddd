#pragma once

#include "core/theme/apple_typography.h"
#include "models/chat/messages/message_text_spans.h"

#include <QColor>
#include <QFont>

#include <memory>
#include <optional>


namespace tolvik {

class MessageTextPartLayout;

// What a message text's layout is made of besides its spans and width.
struct MessageTextLook
{
    QFont baseFont;
    std::optional<TextStyle> style;
    double fontSize = 0;
    double lineHeight = 0;
    double paragraphGap = 0;
    double listGap = 0;
    bool centered = false;
    bool isOwn = false;
    bool markdownLinks = false;
    QColor text;
    QColor primary;

    bool operator==(const MessageTextLook&) const = default;
};

// The laid-out message texts of one transcript, by spans, look and width. A
// row bound again to a text it showed before (a scroll back, a room opened
// again) takes the layout as it was instead of shaping the text again.
// Least recently used entries leave past the capacity; a layout still shown
// stays with its rows. Layouts handed out are never changed: a row at
// another width asks for (or makes) another one.
class MessageTextLayouts
{
public:
    static constexpr int kCapacity = 256;
    // Kept when the transcript turns to another room: about two screens of the
    // rooms left, so going back is quick while visiting many rooms holds no more.
    static constexpr int kKeptAcrossRooms = 48;
    // Made ahead: about a screenful of texts for each room row a chat list shows.
    static constexpr int kAheadCapacity = 256;

    explicit MessageTextLayouts(int capacity = kCapacity);
    ~MessageTextLayouts();
    MessageTextLayouts(const MessageTextLayouts&) = delete;
    MessageTextLayouts& operator=(const MessageTextLayouts&) = delete;

    // A miss here is looked for among the layouts made ahead, and taken in when found there.
    std::shared_ptr<const MessageTextPartLayout> find(const MessageSpans& spans, const MessageTextLook& look, int width);
    void insert(const MessageSpans& spans, const MessageTextLook& look, int width,
                std::shared_ptr<const MessageTextPartLayout> layout);
    int size() const;
    int capacity() const;
    // Drops the least recently used entries beyond `count`; the capacity stays.
    void trimTo(int count);
    void clear();
    // Layouts made ahead of the rows that will show them (texts of rooms not open yet): a
    // bounded set of their own, so laying out ahead never pushes out what the rows show.
    void setAhead(std::shared_ptr<MessageTextLayouts> ahead);
    const std::shared_ptr<MessageTextLayouts>& ahead() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

} // namespace tolvik
