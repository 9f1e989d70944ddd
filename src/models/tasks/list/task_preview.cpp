#include "models/tasks/list/task_preview.h"

#include <cmark-gfm.h>

#include <QByteArray>

namespace tolvik {

namespace {

// A card shows one line: the head of a long description is all a preview can use, and this
// keeps the parse cheap on the main thread.
constexpr qsizetype kPreviewSourceLimit = 4000;

bool isBlock(cmark_node* node)
{
    return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

void appendLiteral(QString& out, cmark_node* node)
{
    if (const char* literal = cmark_node_get_literal(node))
        out += QString::fromUtf8(literal);
}

} // namespace

QString taskPreviewText(const QString& description)
{
    if (description.trimmed().isEmpty())
        return {};
    const QByteArray source = description.left(kPreviewSourceLimit).toUtf8();
    cmark_node* document = cmark_parse_document(source.constData(), size_t(source.size()), CMARK_OPT_DEFAULT);
    if (!document)
        return {};
    QString out;
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        cmark_node* node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_EXIT) {
            if (isBlock(node))
                out += QLatin1Char(' ');
            continue;
        }
        switch (type) {
        case CMARK_NODE_IMAGE:
            // Its alt text is no part of the preview: skip the whole subtree.
            cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            appendLiteral(out, node);
            break;
        case CMARK_NODE_CODE_BLOCK:
            appendLiteral(out, node);
            out += QLatin1Char(' ');
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
        case CMARK_NODE_THEMATIC_BREAK:
            out += QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    cmark_node_free(document);
    return out.simplified();
}

} // namespace tolvik
