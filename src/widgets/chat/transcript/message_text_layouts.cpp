#include "widgets/chat/transcript/message_text_layouts.h"

#include <QCache>
#include <QHashFunctions>
#include <QTextDocument>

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
    explicit Impl(int capacity) : documents(capacity) {}
    QCache<MessageTextLayoutKey, std::shared_ptr<QTextDocument>> documents;
};

MessageTextLayouts::MessageTextLayouts(int capacity) : _d(std::make_unique<Impl>(std::max(1, capacity))) {}

MessageTextLayouts::~MessageTextLayouts() = default;

std::shared_ptr<QTextDocument> MessageTextLayouts::find(const MessageSpans& spans, const MessageTextLook& look,
                                                        int width)
{
    const std::shared_ptr<QTextDocument>* found = _d->documents.object(MessageTextLayoutKey{spans, look, width});
    return found ? *found : nullptr;
}

void MessageTextLayouts::insert(const MessageSpans& spans, const MessageTextLook& look, int width,
                                std::shared_ptr<QTextDocument> document)
{
    if (!document)
        return;
    _d->documents.insert(MessageTextLayoutKey{spans, look, width}, new std::shared_ptr<QTextDocument>(std::move(document)));
}

int MessageTextLayouts::size() const
{
    return int(_d->documents.size());
}

int MessageTextLayouts::capacity() const
{
    return int(_d->documents.maxCost());
}

void MessageTextLayouts::trimTo(int count)
{
    const qsizetype capacity = _d->documents.maxCost();
    if (_d->documents.size() <= count)
        return;
    // QCache drops from the least recently used end when its capacity shrinks.
    _d->documents.setMaxCost(std::max(0, count));
    _d->documents.setMaxCost(capacity);
}

void MessageTextLayouts::clear()
{
    _d->documents.clear();
}

} // namespace tolvik
