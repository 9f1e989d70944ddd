#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// A built-in page template: its name, icon (a glyph of the icon font) and Markdown content.
struct LibraryTemplate
{
    QString name;
    char32_t icon = 0;
    QString content; // empty for "Blank"
    bool operator==(const LibraryTemplate&) const = default;
};

// The six templates, in the picker's order; "Blank" last.
const QList<LibraryTemplate>& libraryTemplates();

// What a page made from `chosen` starts with: an empty title for "Blank", else the template's
// name; no content when the template has none.
struct LibraryTemplateStart
{
    QString title;
    std::optional<QString> content;
    bool operator==(const LibraryTemplateStart&) const = default;
};
LibraryTemplateStart libraryTemplateStart(const LibraryTemplate& chosen);

} // namespace tolvik
