#include "galleries/controls/document_editor_gallery.h"

#include "core/theme/theme_controller.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/document_editor/entity_title_field.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

DocumentEditorGallery::DocumentEditorGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("document-editor-gallery"));
    resize(820, 760);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    column->addWidget(new EntityTitleField(QStringLiteral("doc-1"), QStringLiteral("Quarterly launch plan"),
                                           QStringLiteral("Untitled"), true, nullptr));
    column->addWidget(new EntityTitleField(QStringLiteral("doc-2"), QString(), QStringLiteral("Untitled"), true, nullptr));
    // A long title wraps.
    column->addWidget(new EntityTitleField(
        QStringLiteral("doc-4"),
        QStringLiteral("Plan for moving every workspace onto the desktop editor, with the comments, the history and the "
                       "exports it needs before the end of the quarter"),
        QStringLiteral("Untitled"), true, nullptr));
    // Read only and empty: neither text nor hint.
    column->addWidget(new EntityTitleField(QStringLiteral("doc-3"), QString(), QStringLiteral("Untitled"), false, nullptr));
    column->addWidget(new EditorMarkdownPlaceholder(
        QStringLiteral("## Goals\n\nShip the **desktop editor** to every workspace by the end of the quarter, "
                       "with comments and *live charts*.\n\n"
                       "- Bridge and protocol\n- Web editor view\n- Document page\n\n"
                       "Raw HTML stays text: <b>not bold</b>.\n\n"
                       "See [the release pipeline](/documents?id=0b9c) and `scripts/bench`."),
        false, QMargins(0, 8, 0, 8), true));
    column->addStretch(1);
}

void DocumentEditorGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
