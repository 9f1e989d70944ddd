#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <QtGui/qrgb.h>

#include <optional>

namespace tolvik {

struct DetectedTask;
struct Document;

// The extension sets that decide how a file is shown (lower-case extensions, no dot).
bool isMarkdownExtension(QStringView extension);
bool isCodeTextExtension(QStringView extension);
bool isOfficeExtension(QStringView extension);
// Shown as a generated code page from the file's downloaded text.
bool isCodeViewExtension(QStringView extension);
// A web view can show it (images, text and HTML, office files, code pages).
bool isPreviewableExtension(QStringView extension);

// Edited in place by the document page: every document that is neither linked nor imported, and
// an imported Markdown or code/text file whose Markdown content is present.
bool opensInDocumentEditor(const Document& document);
// The full-screen viewer's rule: as above, and a document mirroring an outside source.
bool viewerOpensInDocumentEditor(const Document& document);

enum class DocumentKindIcon { link, document, pdf, spreadsheet, presentation, text, image, file };
DocumentKindIcon documentKindIcon(const Document& document);

// How an office file's card looks: the label in upper case ("FILE" when there is no extension)
// and its accent (none: the theme's primary colour).
struct OfficeCardLook
{
    QString label;
    std::optional<QRgb> accent;
    DocumentKindIcon icon = DocumentKindIcon::file;
};
OfficeCardLook officeCardLook(const QString& extension);

// "512 B", "1.5 KB", "2.0 MB", "1.1 GB".
QString documentFileSizeText(qint64 bytes);

// The outside viewer page for an office file when the deployment names a viewer service; the
// file's address unchanged when it already points at that service or an office suite's own
// viewer (`knownViewerHosts`); none when no service is configured.
std::optional<QString> officeViewerAddress(const QString& fileUrl, const QString& serviceBase,
                                           const QList<QString>& knownViewerHosts);

// Equal titles and descriptions pair by pair; lists of different length differ.
bool sameDetectedTasks(const QList<DetectedTask>& a, const QList<DetectedTask>& b);

// A complete HTML page showing `text` literally as wrapped monospaced text on a dark ground.
QString codeViewerHtml(const QString& text);

} // namespace tolvik
