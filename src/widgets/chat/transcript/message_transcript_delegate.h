#pragma once

#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/common/keyed_list.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

namespace tolvik {

// Rows of a transcript in a KeyedList: one MessageBubble per message key,
// recycled across keys, its height measured from its own layout.
class MessageTranscriptDelegate : public KeyedListDelegate
{
public:
    using InputsOf = std::function<MessageBubbleInputs(const QString& key)>;

    MessageTranscriptDelegate(KeyedList* list, std::shared_ptr<const MessageBubbleContext> context, InputsOf inputsOf);

    QWidget* createRow(const QString& kind, QWidget* parent) override;
    void bindRow(QWidget* row, const QString& key) override;
    int measureRow(QWidget* row, const QString& key, int width) const override;
    int estimateHeight(const QString& key, int width) const override;

private:
    QPointer<KeyedList> _list;
    std::shared_ptr<const MessageBubbleContext> _context;
    InputsOf _inputsOf;
};

} // namespace tolvik
