#include "widgets/chat/transcript/message_transcript_delegate.h"

namespace tolvik {

MessageTranscriptDelegate::MessageTranscriptDelegate(KeyedList* list,
                                                     std::shared_ptr<const MessageBubbleContext> context,
                                                     InputsOf inputsOf)
    : _list(list), _context(std::move(context)), _inputsOf(std::move(inputsOf))
{
}

QWidget* MessageTranscriptDelegate::createRow(const QString&, QWidget* parent)
{
    auto* row = new MessageBubble(_context, parent);
    QPointer<KeyedList> list = _list;
    QObject::connect(row, &MessageBubble::heightChanged, row, [list, row] {
        if (list) {
            const QString key = list->keyForRow(row);
            if (!key.isEmpty())
                list->rowHeightChanged(key);
        }
    });
    return row;
}

void MessageTranscriptDelegate::bindRow(QWidget* row, const QString& key)
{
    static_cast<MessageBubble*>(row)->bind(_inputsOf(key));
}

int MessageTranscriptDelegate::measureRow(QWidget* row, const QString&, int width) const
{
    return row->heightForWidth(width);
}

int MessageTranscriptDelegate::estimateHeight(const QString&, int) const
{
    return 40;
}

} // namespace tolvik
