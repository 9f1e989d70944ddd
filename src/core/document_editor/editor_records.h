#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>

namespace tolvik {

// What the page edits: a document or a task's body; its wire form is the member's name.
enum class EditorMode { document, task };
inline QString editorModeName(EditorMode mode)
{
    return mode == EditorMode::task ? QStringLiteral("task") : QStringLiteral("document");
}

// The look the editor page takes: the theme pack, light or dark, and the user's text scale.
struct EditorTheme
{
    QString themePackId;
    bool dark = false;
    double fontScale = 1.0;

    // {"themePackId", "brightness": "dark"|"light", "fontScale"}
    Json toJson() const;
    bool operator==(const EditorTheme&) const = default;
};
size_t qHash(const EditorTheme& theme, size_t seed = 0);

// What the editor page offers in this surface.
struct EditorFeatures
{
    bool mentions = false;
    bool upload = false;
    bool comments = false;
    bool pipelines = false;

    // The four flags under their own names, in this order.
    Json toJson() const;
    bool operator==(const EditorFeatures&) const = default;
};

// One comment thread's mark in the page; the anchor is the page's own and passes through.
struct EditorCommentHighlight
{
    QString id;
    Json anchor = Json::object();
    bool resolved = false;

    // {"id", "anchor", "resolved"}
    Json toJson() const;
    bool operator==(const EditorCommentHighlight&) const = default;
};

// The payload of "setComments": the threads in list order, no active thread.
Json editorCommentsPayload(const QList<EditorCommentHighlight>& highlights);

// The editor nodes the application builds itself (the page's model decides the rest).
Json editorImageNode(const QString& src, const QString& alt = QString());
Json editorLiveChartNode(const Json& chart);
Json editorParagraphNode();

} // namespace tolvik
