// A row editing its own sent text in place: the edit field stands where the
// text is drawn and the row's height follows it. Rows not being edited never
// create a field, so the painted path of a long transcript stays as it is.
#include "widgets/chat/transcript/message_bubble.h"

#include "utils/async/spawn.h"
#include "widgets/chat/composer/message_edit_field.h"
#include "widgets/common/snack_bar_host.h"

#include <QEvent>
#include <QPointer>

#include <cmath>

namespace tolvik {

void MessageBubble::syncEditing()
{
    const bool wanted = _in.editing && !_drawsNothing && !_in.message.isDeleted;
    if (_editField && (!wanted || _editingId != _in.message.id)) {
        // Scheduled: the field may be the one whose Cancel is being handled.
        _editField->hide();
        _editField->deleteLater();
        _editField = nullptr;
        _editingId.clear();
        _editSaving = false;
    }
    if (!wanted || _editField)
        return;
    MessageEditField::Inputs inputs;
    inputs.initialText = _in.message.content;
    inputs.roomId = _in.message.roomId;
    inputs.participants = _ctx->participants;
    _editField = new MessageEditField(std::move(inputs), this);
    _editingId = _in.message.id;
    if (_ctx->editMentions)
        _editField->setMentionPicker(_ctx->editMentions(*_editField));
    _editField->installEventFilter(this);
    connect(_editField, &MessageEditField::saveRequested, this, [this](const QString& text) {
        if (_editSaving || !_ctx->saveEdit)
            return;
        _editSaving = true;
        spawn(storeEdit(_editingId, text), "save an edited message");
    });
    connect(_editField, &MessageEditField::cancelled, this, [this] {
        if (_ctx->endEdit)
            _ctx->endEdit(_editingId);
    });
    _editField->show();
}

double MessageBubble::layoutEditField(double x, double y, double width)
{
    const int w = int(width);
    const int h = _editField->hasHeightForWidth() ? _editField->heightForWidth(w) : _editField->sizeHint().height();
    _contentRect = QRectF(x, y, w, h);
    return h;
}

void MessageBubble::placeEditField()
{
    if (!_editField)
        return;
    // The text's own child (a preview) gives way to the field.
    if (QWidget* child = _content ? _content->childWidget() : nullptr)
        child->hide();
    _editField->setGeometry(_contentRect.toAlignedRect());
}

bool MessageBubble::eventFilter(QObject* watched, QEvent* event)
{
    if (watchesForHoverBar(watched, event))
        return true;
    // The field grew or shrank (lines typed or removed): the row follows.
    if (_editField && watched == _editField && event->type() == QEvent::LayoutRequest) {
        const int w = width() > 0 ? width() : _laidOutWidth;
        _laidOutWidth = -1; // measured again, which places the field
        _heightAtWidth.clear();
        const int after = heightForWidth(w);
        update();
        if (after != height())
            Q_EMIT heightChanged();
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> MessageBubble::storeEdit(QString messageId, QString text)
{
    QPointer<MessageBubble> self(this);
    const std::shared_ptr<const MessageBubbleContext> ctx = _ctx;
    bool stored = true;
    try {
        co_await ctx->saveEdit(messageId, text);
    } catch (...) {
        stored = false;
    }
    const bool stillEditing = self && self->_editingId == messageId;
    if (stillEditing)
        self->_editSaving = false;
    if (stored) {
        // Also when the row was bound again or let go meanwhile: the list still holds the edit open.
        if (ctx->endEdit)
            ctx->endEdit(messageId);
        co_return;
    }
    if (!stillEditing)
        co_return;
    // Refused: the field stays open with what was typed, so Save can run again.
    if (SnackBarHost* snacks = SnackBarHost::forWidget(self)) {
        SnackBarRequest request;
        request.text = QStringLiteral("Couldn't save your edit. Please try again.");
        request.tone = SnackBarTone::failure;
        snacks->show(std::move(request));
    }
}

} // namespace tolvik
