#pragma once

#include "core/theme/app_tokens.h"
#include "widgets/chat/transcript/message_content_widget.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class MessageTextPart;

// The look of a chat Markdown body: text size, line height and colours.
struct ChatMarkdownStyle
{
    double fontSize = 14;
    double lineHeight = 1.5;
    QColor textColor;
    QColor linkColor;
};

// The theme's chat Markdown style at a size; the line height of the body
// style, 1.5 when it sets none.
ChatMarkdownStyle chatMarkdownStyleSheet(const AppTokens& tokens, const QColor& linkColor, const QColor& textColor,
                                         double fontSize);

// Markdown of agent and system texts with chat spacing, drawn as plain runs
// in styles (never rich text). A tapped link goes to `onLink` with its target
// and nowhere else. Dragging selects text, which copies as plain text.
class ChatMarkdownBody : public MessageContentWidget
{
public:
    ChatMarkdownBody(const QString& markdown, ChatMarkdownStyle style, std::function<void(const QString& link)> onLink,
                     QWidget* parent = nullptr);
    ~ChatMarkdownBody() override;

    QString plainText() const;
    // The key of the span at a point (links carry one), or empty.
    QString keyAt(QPoint local) const;
    // What the user dragged over (or selected all of); empty without a selection.
    QString selectedText() const;
    QSize sizeHint() const override;

protected:
    // Ctrl+C copies the selection, Ctrl+A selects the whole text.
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    MessageTextPart* _part; // the shown part, owned by the base
};

} // namespace tolvik
