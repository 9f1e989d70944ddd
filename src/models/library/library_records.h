#pragma once

#include "models/library/library_node.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

namespace tolvik {

// Which view of the library a top level is; the wire form is the member's name.
enum class LibraryLens { wiki, mine, source, archive, trash };

QString libraryLensName(LibraryLens lens);
// The member of that name; wiki for anything else.
LibraryLens libraryLensParse(const std::optional<QString>& text);

// One page of one tree level as the server sent it.
struct LibraryPage
{
    QList<LibraryNodeRef> items;
    std::optional<QString> nextCursor; // none: the level is complete
    std::optional<QStringList> labels; // none: the answer carried no label list

    // Reads the envelope ("items", "next_cursor", "labels"): entries that are not objects or
    // cannot be read are skipped, never thrown.
    static LibraryPage fromJson(const Json& data);
    bool operator==(const LibraryPage&) const = default;
};

// The result of a batch move.
struct DocMoveOutcome
{
    QStringList failed;                      // no answer, signed out, or a server error outside 4xx
    QList<QPair<QString, QString>> refused; // (id, the server's message)
    QStringList needsConfirmation;           // held back: more people would read them
    QStringList waiting;                     // kept: sent once the backend answers again

    bool isClean() const { return failed.isEmpty() && refused.isEmpty() && needsConfirmation.isEmpty(); }
    bool operator==(const DocMoveOutcome&) const = default;
};

// A move, placement or merge that would let more people read a page, sent without the
// confirmation. Callers confirm and send again with the confirmation set.
class DisclosureRequired : public std::exception
{
public:
    static constexpr const char* kCode = "confirm_disclosure_required";
    static constexpr const char* kDefaultMessage = "This would let more people read it.";

    DisclosureRequired(QString message, qint64 readersGained);

    const QString& message() const { return _message; }
    qint64 readersGained() const { return _readersGained; }
    // "DisclosureRequired(<readers>): <message>"
    QString toString() const;
    const char* what() const noexcept override;

private:
    QString _message;
    qint64 _readersGained = 0;
    std::string _what;
};

// One page found similar to another.
struct SimilarDocument
{
    QString documentId;
    QString title;
    bool archived = false;
    bool likely = false;
    std::optional<QString> settled; // "keep_both" or "link"

    static SimilarDocument fromJson(const Json& value);
    bool operator==(const SimilarDocument&) const = default;
};

// What to change of a page's classification; only the given parts are sent, a given but
// absent value clears that property.
struct DocumentClassification
{
    std::optional<QString> kind;
    std::optional<QString> label;
    std::optional<QString> lifecycle;
    std::optional<QString> role;
    bool kindGiven = false;
    bool roleGiven = false;
    bool labelGiven = false;
    bool lifecycleGiven = false;

    static DocumentClassification kindAndRole(std::optional<QString> kind, std::optional<QString> role);
    static DocumentClassification labelOnly(std::optional<QString> label);
    static DocumentClassification lifecycleOnly(std::optional<QString> lifecycle);

    // "kind", "role", "label", "lifecycle" in that order, each when given.
    Json toBody() const;
    bool operator==(const DocumentClassification&) const = default;
};

// The answer of asking the assistant to organise the library.
struct OrganiseStart
{
    bool started = false;
    QString message;
    std::optional<QString> roomId; // the conversation the assistant works in

    static OrganiseStart fromJson(const Json& data);
    bool operator==(const OrganiseStart&) const = default;
};

} // namespace tolvik
