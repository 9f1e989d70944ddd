#pragma once

#include "widgets/chat_media/pdf_first_page_thumbnail.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tolvik {

class ClampedText;
class PdfFirstPageThumbnail;

// What a file card shows and does.
struct FileCardInput
{
    QString fileName;
    std::optional<qint64> size;
    // After the size ("Updated" for a file an agent changed).
    std::optional<QString> note;
    // Where a PDF can be read; used only for names ending in ".pdf".
    std::optional<QString> pdfAddress;
    // The id the media service signs that address under, and how a remote address is
    // downloaded (none: a remote PDF shows the plain header).
    std::optional<QString> mediaId;
    MediaBytesFetch fetchBytes;
    // A tap on the card is sent as `tapped`; without it the card is inert.
    bool tapOffered = false;
    // Placed at the right end of the lower row; the card takes it.
    QWidget* trailing = nullptr;
    std::optional<QColor> textColor;
    std::optional<QColor> background;
    std::optional<QColor> border;
};

// The card of a file in a conversation: a header in the kind's colour (or a
// PDF's first page), then a badge, the name and "kind • size • note".
class FileCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 260;
    static constexpr int kHeaderHeight = 80;

    explicit FileCard(FileCardInput input, QWidget* parent = nullptr);
    ~FileCard() override;

    // "Document • 2.0 KB • Updated".
    static QString detailsLine(const QString& fileName, std::optional<qint64> size, const std::optional<QString>& note);

    // Shows another file in the widgets it has, keeping their style; false (and
    // nothing changed) when a PDF page header would have to show another file.
    bool canRebind(const FileCardInput& input) const;
    bool rebind(FileCardInput input);
    static bool showsPdfPage(const FileCardInput& input);

    // The PDF page view in the header, when the card has one.
    PdfFirstPageThumbnail* thumbnail() const;
    bool tappable() const { return _input.tapOffered; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor textColor() const;

    FileCardInput _input;
    QPointer<PdfFirstPageThumbnail> _thumbnail;
    class Header;
    class Badge;
    Header* _header = nullptr;
    Badge* _badge = nullptr;
    ClampedText* _name = nullptr;
    ClampedText* _details = nullptr;
    QHBoxLayout* _lower = nullptr;
    bool _pressed = false;
};

} // namespace tolvik
