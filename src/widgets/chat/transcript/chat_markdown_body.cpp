#include "widgets/chat/transcript/chat_markdown_body.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_text_spans.h"
#include "widgets/chat/transcript/message_text_part.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>

namespace tolvik {

ChatMarkdownStyle chatMarkdownStyleSheet(const AppTokens& tokens, const QColor& linkColor, const QColor& textColor,
                                         double fontSize)
{
    const TextStyle body = typeRole(tokens.typography, 400, fontSize);
    return ChatMarkdownStyle{fontSize, body.lineHeight > 0 ? body.lineHeight : 1.5, textColor, linkColor};
}

namespace {

std::unique_ptr<MessageTextPart> chatMarkdownBodyPart(const QString& markdown, const ChatMarkdownStyle& style,
                                                      const std::function<void(const QString&)>& onLink)
{
    const AppTokens tokens = currentTokens();
    MessageTextPart::Options options;
    options.spans = markdownBodySpans(markdown, MessageTextContext{});
    options.look = typeRole(tokens.typography, 400, style.fontSize).withLineHeight(style.lineHeight).withColor(style.textColor);
    // Every link goes to the handler: nothing here opens outside on its own.
    options.actions.routeInApp = [onLink](const QString& link) {
        if (onLink)
            onLink(link);
        return true;
    };
    options.actions.openTask = [onLink](const QString& id) {
        if (onLink)
            onLink(QStringLiteral("/tasks/") + id);
    };
    options.actions.openDocument = [onLink](const QString& id) {
        if (onLink)
            onLink(QStringLiteral("/documents/") + id);
    };
    return std::make_unique<MessageTextPart>(std::move(options), tokens);
}

} // namespace

ChatMarkdownBody::ChatMarkdownBody(const QString& markdown, ChatMarkdownStyle style,
                                   std::function<void(const QString& link)> onLink, QWidget* parent)
    : MessageContentWidget(chatMarkdownBodyPart(markdown, style, onLink), nullptr, parent)
    , _part(static_cast<MessageTextPart*>(part()))
{
    setObjectName(QStringLiteral("chat-markdown-body"));
    // A click gives it the keyboard for copying; Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
}

ChatMarkdownBody::~ChatMarkdownBody() = default;

QString ChatMarkdownBody::plainText() const
{
    return _part->accessibleText();
}

QString ChatMarkdownBody::keyAt(QPoint local) const
{
    return _part->keyAt(local);
}

QString ChatMarkdownBody::selectedText() const
{
    return _part->selectedText();
}

void ChatMarkdownBody::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        const QString selected = _part->selectedText();
        if (!selected.isEmpty()) {
            QGuiApplication::clipboard()->setText(selected);
            event->accept();
            return;
        }
    } else if (event->matches(QKeySequence::SelectAll)) {
        _part->selectAll();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatMarkdownBody::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A menu or popup taking the keyboard leaves the selection to copy from.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason)
        _part->clearSelection();
}

QSize ChatMarkdownBody::sizeHint() const
{
    return {320, heightForWidth(320)};
}

} // namespace tolvik
