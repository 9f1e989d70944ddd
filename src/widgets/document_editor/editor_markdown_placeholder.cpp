#include "widgets/document_editor/editor_markdown_placeholder.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/chat_markdown_body.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

EditorMarkdownPlaceholder::EditorMarkdownPlaceholder(QString markdown, bool scrollable, QMargins padding, bool opaque,
                                                     QWidget* parent)
    : QWidget(parent), _markdown(std::move(markdown)), _scrollable(scrollable), _padding(padding), _opaque(opaque)
{
    setObjectName(QStringLiteral("editorMarkdownPlaceholder"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("editorMarkdownPlaceholder.content"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(_padding);
    _column->setSpacing(0);
    if (_scrollable) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("editorMarkdownPlaceholder.scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        // The fill (or what lies below) shows through; setWidget turns the content's fill on.
        scroll->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        outer->addWidget(scroll);
    } else {
        outer->addWidget(content);
    }
    rebuild();
}

void EditorMarkdownPlaceholder::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new theme reaches every widget as a palette change: the body is styled again from it.
    if (event->type() == QEvent::PaletteChange && _body)
        rebuild();
}

void EditorMarkdownPlaceholder::setMarkdown(const QString& markdown)
{
    if (markdown == _markdown)
        return;
    _markdown = markdown;
    rebuild();
}

void EditorMarkdownPlaceholder::rebuild()
{
    const AppTokens& tokens = currentTokens();
    ChatMarkdownStyle style = chatMarkdownStyleSheet(tokens, tokens.colors.mePrimary, tokens.ink(90),
                                                     AppFontSizes::subhead() + 1);
    style.lineHeight = kLineHeight;
    QPointer<EditorMarkdownPlaceholder> self(this);
    auto* body = new ChatMarkdownBody(_markdown, style, [self](const QString& link) {
        if (self && !link.trimmed().isEmpty())
            Q_EMIT self->linkTapped(link);
    });
    body->setObjectName(QStringLiteral("editorMarkdownPlaceholder.body"));
    if (_body) {
        _column->replaceWidget(_body, body);
        delete _body;
    } else {
        _column->addWidget(body);
        _column->addStretch(1);
    }
    _body = body;
    update();
}

void EditorMarkdownPlaceholder::paintEvent(QPaintEvent*)
{
    if (!_opaque)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
