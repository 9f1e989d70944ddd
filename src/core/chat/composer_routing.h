#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Where the assistant bar's free text goes, read from its leading mention
// token. Pure.

enum class ComposerAddressKind { command, wendo, person, task, document };

struct ComposerAddress
{
    ComposerAddressKind kind = ComposerAddressKind::wendo;
    std::optional<QString> targetId; // the person's actor id, or the task or document id
    QStringList people;              // task or document: distinct person ids in the text, first seen first

    bool operator==(const ComposerAddress&) const = default;
};

// A slash command, a person, a task's or document's discussion, else the assistant.
ComposerAddress composerAddress(const QString& text);
// The text, after leading white space, starts with "/".
bool isSlashCommand(const QString& text);
// A "task" or "doc" token for a page, labelled by its trimmed title or "Untitled".
QString pageMentionToken(const QString& pageId, bool isTask, const QString& title);

} // namespace tolvik
