#include "core/document_editor/editor_records.h"

#include <QHashFunctions>

namespace tolvik {

Json EditorTheme::toJson() const
{
    Json out = Json::object();
    out["themePackId"] = themePackId.toStdString();
    out["brightness"] = dark ? "dark" : "light";
    out["fontScale"] = fontScale;
    return out;
}

size_t qHash(const EditorTheme& theme, size_t seed)
{
    return qHashMulti(seed, theme.themePackId, theme.dark, theme.fontScale);
}

Json EditorFeatures::toJson() const
{
    Json out = Json::object();
    out["mentions"] = mentions;
    out["upload"] = upload;
    out["comments"] = comments;
    out["pipelines"] = pipelines;
    return out;
}

Json EditorCommentHighlight::toJson() const
{
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["anchor"] = anchor;
    out["resolved"] = resolved;
    return out;
}

Json editorCommentsPayload(const QList<EditorCommentHighlight>& highlights)
{
    Json threads = Json::array();
    for (const EditorCommentHighlight& highlight : highlights)
        threads.push_back(highlight.toJson());
    Json out = Json::object();
    out["threads"] = std::move(threads);
    out["activeId"] = nullptr;
    return out;
}

Json editorImageNode(const QString& src, const QString& alt)
{
    Json attrs = Json::object();
    attrs["src"] = src.toStdString();
    attrs["alt"] = alt.toStdString();
    Json node = Json::object();
    node["type"] = "image";
    node["attrs"] = std::move(attrs);
    return node;
}

Json editorLiveChartNode(const Json& chart)
{
    Json attrs = Json::object();
    attrs["data"] = chart;
    Json node = Json::object();
    node["type"] = "liveChart";
    node["attrs"] = std::move(attrs);
    return node;
}

Json editorParagraphNode()
{
    Json node = Json::object();
    node["type"] = "paragraph";
    return node;
}

} // namespace tolvik
