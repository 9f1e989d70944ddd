#pragma once

#include <QString>

#include <optional>

namespace tolvik {

class Task;

// A body split at its first Markdown image.
struct TaskBodyParts
{
    std::optional<QString> imageUrl;
    QString imageAlt;
    QString bodyText;      // the body without the image
    QString imageMarkdown; // the image as it stood in the body; empty without one

    bool operator==(const TaskBodyParts&) const = default;
};

// Splits off the first `![alt](url "title")`. The text after the image loses one leading blank
// line (or line feed) so removing it leaves no gap; an empty alt reads "Reported screenshot".
TaskBodyParts extractFirstImage(const QString& body);

// The column that holds the task's body: "quest_document" unless only the description has text.
QString taskBodyColumn(const Task& task);

} // namespace tolvik
