#pragma once

#include "models/chat/agents/plan_preview.h"

#include <QWidget>

#include <functional>

namespace tolvik {

class ChatMarkdownBody;
class InternalLinkCardView;
class InternalLinkPreviews;

// A plan put up for approval: its title, its summary as chat Markdown whose
// links route inside the app, and the card of the document holding the plan.
class PlanPreviewView : public QWidget
{
public:
    struct Context
    {
        std::function<void(const QString& link)> routeInApp;
        std::function<void(const QString& documentId)> openDocument;
        InternalLinkPreviews* previews = nullptr;
    };

    PlanPreviewView(PlanPreview preview, Context context, QWidget* parent = nullptr);

    ChatMarkdownBody* summary() const { return _summary; }
    InternalLinkCardView* documentCard() const { return _document; }

private:
    PlanPreview _preview;
    Context _context;
    ChatMarkdownBody* _summary = nullptr;
    InternalLinkCardView* _document = nullptr;
};

} // namespace tolvik
