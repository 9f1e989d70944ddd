#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Whether a page is kept current, worked on, or a record of what happened.
enum class Lifecycle { evergreen, working, source };

QString lifecycleName(Lifecycle lifecycle);
// "evergreen", "working" or "source" exactly; none otherwise.
std::optional<Lifecycle> lifecycleFromName(const QString& name);

// Who can read a page (its read scope); not the sharing role of AccessLevel.
enum class DocumentAccessLevel { public_, workspace, groups, people, private_ };

QString documentAccessLevelWire(DocumentAccessLevel level);
std::optional<DocumentAccessLevel> documentAccessLevelTryParse(const QString& wire);

// The library's kind table (in the order the library lists kinds), the section
// roles and the helpers that check, label and clean kinds and labels.
class DocumentKinds
{
public:
    DocumentKinds() = delete;

    // The kinds of the table, in table order.
    static const QStringList& kinds();
    static const QStringList& roles();
    static bool isKind(const std::optional<QString>& kind);
    static bool isRole(const std::optional<QString>& role);
    // "Page" for none or a kind outside the table.
    static QString kindLabel(const std::optional<QString>& kind);
    // A source kind stays a source; otherwise a stored "evergreen" or "working" wins.
    static Lifecycle lifecycleOf(const std::optional<QString>& kind, const std::optional<QString>& stored);
    static std::optional<QString> badge(const std::optional<QString>& kind, const std::optional<QString>& label);
    // Runs of white space become one blank, the ends trimmed; none when nothing is left.
    static std::optional<QString> cleanLabel(const std::optional<QString>& label);
};

// "<who> can read this" for a page of that read scope.
QString describeAccessLevel(DocumentAccessLevel level, const QStringList& groupNames);
// The names, then "+N group(s)" when some are hidden.
QStringList groupsShown(const QStringList& groupNames, int hiddenCount);
// "Untitled" for a title that is blank once trimmed.
QString documentHeaderTitle(const QString& title);
// "N more people will be able to read '<title>' <place>."
QString moreReadersSentence(int count, const QString& title, const QString& place);

} // namespace tolvik
