#pragma once

#include <QString>
#include <QWidget>

namespace tolvik {

// The Notion import card's body over a fixed import, for screenshots. Looks:
// "none" (no import yet), "running", "failed" (stopped with its message and
// "Retry"), "refused" (the connection stopped accepting it).
class NotionImportGallery : public QWidget
{
public:
    explicit NotionImportGallery(const QString& look, QWidget* parent = nullptr);
};

} // namespace tolvik
