#pragma once

#include "models/knowledge/knowledge_item.h"
#include "widgets/knowledge/knowledge_picture.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tolvik {

class PanelRoute;

// What the book sheet derives from a book: free to borrow when its link is on the archive's
// reader host; the address it opens (the archive's "/details/" page instead of its embedded
// reader, else the link itself); the subjects it lists.
struct BookDetailFacts
{
    bool free = false;
    std::optional<QString> browseUrl;
    QStringList subjects; // the first five tags that are no source markers
};
BookDetailFacts bookDetailFacts(const KnowledgeItem& book, const QString& archiveHost = QStringLiteral("archive.org"));

// A book of the feed in a sheet: cover, title, author, "Free to borrow" or "Preview", page count,
// subjects, "About this book" and the one button that opens it outside ("Read on Open Library"
// or "Open on Google Books"); the sheet stays open after it.
class BookDetailSheet final : public QWidget
{
    Q_OBJECT

public:
    // `host` hears "Could not open the link.".
    BookDetailSheet(KnowledgeItem book, KnowledgeImageLoader images, QWidget* host, QWidget* parent = nullptr,
                    const QString& archiveHost = QStringLiteral("archive.org"));

    // Opens the sheet over the window of `context`, at most 70 % of its height.
    static PanelRoute* present(QWidget* context, KnowledgeItem book, KnowledgeImageLoader images,
                            const QString& archiveHost = QStringLiteral("archive.org"));

    const BookDetailFacts& facts() const { return _facts; }
    KnowledgePicture* cover() const { return _cover; }
    // The texts the sheet shows, top to bottom (tests).
    QStringList shownTexts() const;
    // The button's action; false when there is no address or the browser refused it.
    bool openBook();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KnowledgeItem _book;
    BookDetailFacts _facts;
    QPointer<QWidget> _host;
    KnowledgePicture* _cover = nullptr;
};

} // namespace tolvik
