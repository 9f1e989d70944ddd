#include "widgets/chat/transcript/message_text_layouts.h"

#include "widgets/chat/transcript/message_text_part_layout.h"

#include <QCache>
#include <QHashFunctions>

#include <algorithm>

namespace tolvik {

// Named outside an anonymous namespace: Impl, which has external linkage, holds it.
struct MessageTextLayoutKey
{
    MessageSpans spans;
    MessageTextLook look;
    int width = 0;

    bool operator==(const MessageTextLayoutKey&) const = default;
};

// Texts and the width tell most entries apart; equality settles the rest.
size_t qHash(const MessageTextLayoutKey& key, size_t seed = 0) noexcept
{
    QtPrivate::QHashCombine combine;
    size_t h = combine(seed, key.width);
    h = combine(h, key.look.fontSize);
    for (const MessageSpan& span : key.spans) {
        h = combine(h, span.text);
        h = combine(h, int(span.kind));
    }
    return h;
}

struct MessageTextLayouts::Impl
{
    explicit Impl(int capacity) : layouts(capacity) {}
    QCache<MessageTextLayoutKey, std::shared_ptr<const MessageTextPartLayout>> layouts;
    std::shared_ptr<MessageTextLayouts> ahead;
};

MessageTextLayouts::MessageTextLayouts(int capacity) : _d(std::make_unique<Impl>(std::max(1, capacity))) {}

MessageTextLayouts::~MessageTextLayouts() = default;

std::shared_ptr<const MessageTextPartLayout> MessageTextLayouts::find(const MessageSpans& spans, const MessageTextLook& look,
                                                        int width)
{
    MessageTextLayoutKey key{spans, look, width};
    if (const std::shared_ptr<const MessageTextPartLayout>* found = _d->layouts.object(key))
        return *found;
    if (!_d->ahead)
        return nullptr;
    const std::shared_ptr<const MessageTextPartLayout>* made = _d->ahead->_d->layouts.object(key);
    if (!made)
        return nullptr;
    std::shared_ptr<const MessageTextPartLayout> layout = *made;
    _d->layouts.insert(std::move(key), new std::shared_ptr<const MessageTextPartLayout>(layout));
    return layout;
}

void MessageTextLayouts::setAhead(std::shared_ptr<MessageTextLayouts> ahead)
{
    if (ahead.get() == this)
        return;
    _d->ahead = std::move(ahead);
}

const std::shared_ptr<MessageTextLayouts>& MessageTextLayouts::ahead() const
{
    return _d->ahead;
}

void MessageTextLayouts::insert(const MessageSpans& spans, const MessageTextLook& look, int width,
                                std::shared_ptr<const MessageTextPartLayout> layout)
{
    if (!layout)
        return;
    _d->layouts.insert(MessageTextLayoutKey{spans, look, width},
                       new std::shared_ptr<const MessageTextPartLayout>(std::move(layout)));
}

int MessageTextLayouts::size() const
{
    return int(_d->layouts.size());
}

int MessageTextLayouts::capacity() const
{
    return int(_d->layouts.maxCost());
}

void MessageTextLayouts::trimTo(int count)
{
    const qsizetype capacity = _d->layouts.maxCost();
    if (_d->layouts.size() <= count)
        return;
    // QCache drops from the least recently used end when its capacity shrinks.
    _d->layouts.setMaxCost(std::max(0, count));
    _d->layouts.setMaxCost(capacity);
}

void MessageTextLayouts::clear()
{
    _d->layouts.clear();
}

} // namespace tolvik
