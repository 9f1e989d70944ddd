#include "widgets/chat/agents/plan_preview_view.h"

#include "core/theme/theme_controller.h"
#include "widgets/chat/agents/agent_block_parts.h"
#include "widgets/chat/transcript/chat_markdown_body.h"
#include "widgets/chat/transcript/item_preview_hooks.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

PlanPreviewView::PlanPreviewView(PlanPreview preview, Context context, QWidget* parent)
    : QWidget(parent), _preview(std::move(preview)), _context(std::move(context))
{
    setObjectName(QStringLiteral("plan-preview"));
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!_preview.title.isEmpty()) {
        QLabel* title = agentBlockText(_preview.title, 14, tokens.ink(90), 600);
        title->setObjectName(QStringLiteral("plan-preview-title"));
        column->addWidget(title);
    }
    if (!_preview.summary.isEmpty()) {
        const auto route = _context.routeInApp;
        _summary = new ChatMarkdownBody(_preview.summary,
                                        chatMarkdownStyleSheet(tokens, tokens.colors.mePrimary, tokens.ink(85), 14),
                                        [route](const QString& link) {
                                            if (route && !link.trimmed().isEmpty())
                                                route(link);
                                        });
        column->addWidget(_summary);
    }
    if (_preview.documentId) {
        const auto open = _context.openDocument;
        const QString id = *_preview.documentId;
        _document = new InternalLinkCardView(InternalLinkTarget{InternalLinkKind::Document, id}, _context.previews,
                                             [open, id] {
                                                 if (open)
                                                     open(id);
                                             });
        _document->setObjectName(QStringLiteral("plan-document-link"));
        column->addWidget(_document, 0, Qt::AlignLeft);
    }
}

} // namespace tolvik
