#include "widgets/chat/message_input.h"

#include "core/theme/theme_controller.h"
#include "providers/chat/message_input_state.h"
#include "widgets/chat/composer_attachment_dialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

bool messageInputIsLinkChord(const QKeyEvent& key)
{
    // Ctrl is Command on Linux; Meta+K stays with the field.
    return key.key() == Qt::Key_K && (key.modifiers() & Qt::ControlModifier) && !(key.modifiers() & Qt::MetaModifier);
}

} // namespace

MessageInput::MessageInput(MessageInputState& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("messageInput"));
    const AppTokens& tokens = currentTokens();

    _readOnly = new QLabel(this);
    _readOnly->setObjectName(QStringLiteral("composerReadOnly"));
    _readOnly->setAlignment(Qt::AlignCenter);
    _readOnly->setWordWrap(true);
    _readOnly->setTextFormat(Qt::PlainText);
    _readOnly->setContentsMargins(12, 12, 12, 12);

    _shell = new QWidget(this);
    _shell->setObjectName(QStringLiteral("composerShell"));

    _attachments = new QWidget(_shell);
    _attachments->setObjectName(QStringLiteral("composerAttachments"));
    _attachmentNames = new QLabel(_attachments);
    _attachmentNames->setTextFormat(Qt::PlainText);
    _hdChip = new QPushButton(QStringLiteral("HD"), _attachments);
    _hdChip->setObjectName(QStringLiteral("composerHdChip"));
    _hdChip->setCursor(Qt::PointingHandCursor);
    _hdChip->setCheckable(true);
    auto* attachmentRow = new QHBoxLayout(_attachments);
    attachmentRow->setContentsMargins(8, 8, 8, 0);
    attachmentRow->setSpacing(8);
    attachmentRow->addWidget(_attachmentNames, 1);
    attachmentRow->addWidget(_hdChip);

    _attach = new QToolButton(_shell);
    _attach->setObjectName(QStringLiteral("composerAttach"));
    _attach->setText(QStringLiteral("+"));
    _attach->setToolTip(QStringLiteral("Attach"));
    _attach->setAccessibleName(QStringLiteral("Attach"));

    _field = new QTextEdit(_shell);
    _field->setObjectName(QStringLiteral("composerField"));
    _field->setAcceptRichText(false);
    _field->setFrameShape(QFrame::NoFrame);
    _field->setStyleSheet(QStringLiteral("QTextEdit { border: none; background: transparent; }"));
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _field->installEventFilter(this);

    _send = new QToolButton(_shell);
    _send->setObjectName(QStringLiteral("composerSend"));
    _send->setText(QStringLiteral("➤"));
    _send->setToolTip(QStringLiteral("Send message"));
    _send->setAccessibleName(QStringLiteral("Send message"));

    _dictate = new QToolButton(_shell);
    _dictate->setObjectName(QStringLiteral("composerDictate"));
    _dictate->setText(QStringLiteral("🎤"));
    _dictate->setToolTip(QStringLiteral("Dictate a message"));
    _dictate->setAccessibleName(QStringLiteral("Dictate a message"));

    auto* inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(6, 6, 6, 6);
    inputRow->setSpacing(2);
    inputRow->addWidget(_attach, 0, Qt::AlignBottom);
    inputRow->addWidget(_field, 1);
    inputRow->addWidget(_dictate, 0, Qt::AlignBottom);
    inputRow->addWidget(_send, 0, Qt::AlignBottom);

    auto* shellColumn = new QVBoxLayout(_shell);
    shellColumn->setContentsMargins(0, 0, 0, 0);
    shellColumn->setSpacing(0);
    shellColumn->addWidget(_attachments);
    shellColumn->addLayout(inputRow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->addWidget(_readOnly);
    column->addWidget(_shell);

    QPalette palette = _field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tokens.color(ColorRole::TextPrimary));
    QColor hint = tokens.color(ColorRole::TextSecondary);
    hint.setAlphaF(0.5);
    palette.setColor(QPalette::PlaceholderText, hint);
    _field->setPalette(palette);
    _readOnly->setStyleSheet(QString());
    QPalette readOnlyPalette = _readOnly->palette();
    readOnlyPalette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextSecondary));
    _readOnly->setPalette(readOnlyPalette);

    connect(_field, &QTextEdit::textChanged, this, &MessageInput::onFieldEdited);
    // Grows with its text up to 120 points, then scrolls.
    connect(_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) {
                const int margins = _field->contentsMargins().top() + _field->contentsMargins().bottom();
                _field->setFixedHeight(std::clamp(int(std::ceil(size.height())) + margins, 32, 120));
            });
    connect(_send, &QToolButton::clicked, this, [this] { _state.sendFromComposer(); });
    connect(_hdChip, &QPushButton::clicked, this, [this] { _state.toggleHdMode(); });
    connect(&_state, &MessageInputState::changed, this, &MessageInput::refresh);
    connect(&_state, &MessageInputState::textReplaced, this, [this](const QString& text) {
        if (_field->toPlainText() == text)
            return;
        _writingText = true;
        _field->setPlainText(text);
        _writingText = false;
    });
    _field->setPlainText(_state.text());
    // Attachments: dialogs, local-file drops and plain-text paste.
    new ComposerAttachmentDialogs(_state, this);
    new ComposerDropTarget(_state, this);
    new ComposerPasteFilter(_state, _field);
    refresh();
}

void MessageInput::setReadOnlyReason(std::optional<QString> reason)
{
    _readOnlyReason = std::move(reason);
    refresh();
}

void MessageInput::setHintText(std::optional<QString> hint)
{
    _hintText = std::move(hint);
    refresh();
}

void MessageInput::refresh()
{
    _readOnly->setVisible(_readOnlyReason.has_value());
    _readOnly->setText(_readOnlyReason.value_or(QString()));
    _shell->setVisible(!_readOnlyReason);

    QStringList staged;
    bool anyImage = false;
    for (const PendingAttachment& a : _state.pendingAttachments()) {
        if (a.pendingMessageId)
            continue;
        staged.append(a.fileName);
        anyImage = anyImage || a.type == MessageType::image;
    }
    _attachments->setVisible(!staged.isEmpty());
    _attachmentNames->setText(staged.join(QStringLiteral("  ·  ")));
    _hdChip->setVisible(anyImage);
    _hdChip->setChecked(_state.hdMode());
    _hdChip->setAccessibleName(_state.hdMode() ? QStringLiteral("HD upload on") : QStringLiteral("HD upload off"));

    const bool wide = width() >= 768 || !isVisible();
    QString hint = wide ? QStringLiteral("Type a message... (@ to mention)") : QStringLiteral("Message");
    if (!_state.pendingAttachments().isEmpty())
        hint = QStringLiteral("Add a caption...");
    else if (_hintText)
        hint = *_hintText;
    _field->setPlaceholderText(hint);

    _send->setVisible(_state.canSend());
    _dictate->setVisible(!_state.canSend());
    update();
}

void MessageInput::onFieldEdited()
{
    if (_writingText)
        return;
    _state.userEdited(_field->toPlainText());
}

bool MessageInput::handleFieldKey(QKeyEvent& key)
{
    if (_mentionPickerKeys && _mentionPickerKeys(key))
        return true;
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        if (key.modifiers() & Qt::ShiftModifier)
            return false;
        if (!_state.canSend())
            return false;
        _state.sendFromComposer();
        return true;
    }
    if (messageInputIsLinkChord(key)) {
        Q_EMIT linkRequested();
        return true;
    }
    return false;
}

bool MessageInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Before QTextEdit's delete-to-end-of-line and the window's global search.
            auto* key = static_cast<QKeyEvent*>(event);
            if (messageInputIsLinkChord(*key)) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress:
            if (handleFieldKey(*static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::FocusIn:
            Q_EMIT focusChanged(true);
            update();
            break;
        case QEvent::FocusOut:
            Q_EMIT focusChanged(false);
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageInput::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QWidget* box = _readOnlyReason ? static_cast<QWidget*>(_readOnly) : _shell;
    const QRectF shape = QRectF(box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, 20, 20);
    painter.fillPath(path, tokens.color(ColorRole::Surface));
    painter.setPen(QPen(tokens.ink(_field->hasFocus() ? 25 : 10), 1));
    painter.drawPath(path);
}

} // namespace tolvik
