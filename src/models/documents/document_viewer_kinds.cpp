#include "models/documents/document_viewer_kinds.h"

#include "models/documents/detected_task.h"
#include "models/documents/document.h"
#include "models/documents/source_mirror.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvik {

namespace {

constexpr std::array<std::string_view, 4> kMarkdown{"md", "markdown", "mdown", "mkd"};

constexpr std::array<std::string_view, 79> kCodeText{
    "dart", "js",   "ts",   "jsx",   "tsx",      "py",     "java",      "cpp",        "c",        "h",
    "hpp",  "go",   "rs",   "swift", "kt",       "scala",  "rb",        "php",        "cs",       "vb",
    "sql",  "sh",   "bash", "zsh",   "ps1",      "yaml",   "yml",       "json",       "jsonc",    "xml",
    "toml", "ini",  "env",  "css",   "scss",     "sass",   "less",      "vue",        "svelte",   "html",
    "htm",  "xhtml", "r",   "m",     "mm",       "pl",     "pm",        "lua",        "hs",       "elm",
    "ex",   "exs",  "clj",  "cljs",  "fs",       "fsx",    "ml",        "mli",        "nim",      "cr",
    "jl",   "d",    "pas",  "pp",    "lisp",     "cl",     "scm",       "rkt",        "vim",      "vimrc",
    "gitignore", "dockerfile", "makefile", "txt", "log",   "conf",      "cfg",        "properties", "gradle"};

constexpr std::array<std::string_view, 6> kOffice{"doc", "docx", "xls", "xlsx", "ppt", "pptx"};

constexpr std::array<std::string_view, 67> kCodeView{
    "dart", "js",  "ts",  "jsx", "tsx", "py",  "java", "cpp",  "c",    "h",   "hpp",  "go",  "rs",     "swift",
    "kt",   "scala", "rb", "php", "cs", "vb",  "sql",  "sh",   "bash", "zsh", "ps1",  "yaml", "yml",   "json",
    "xml",  "md",  "css", "scss", "sass", "less", "vue", "svelte", "r",  "m",   "mm",   "pl",  "pm",     "lua",
    "hs",   "elm", "ex",  "exs", "clj", "cljs", "fs",  "fsx",  "ml",   "mli", "nim",  "cr",  "jl",     "d",
    "pas",  "pp",  "lisp", "cl", "scm", "rkt", "vim",  "vimrc", "gitignore", "dockerfile", "makefile"};

constexpr std::array<std::string_view, 16> kPreviewableOwn{"pdf", "jpg", "jpeg", "png", "gif", "webp", "svg", "txt",
                                                           "html", "htm", "doc", "docx", "xls", "xlsx", "ppt", "pptx"};

template<size_t N>
bool contains(const std::array<std::string_view, N>& set, QStringView extension)
{
    if (extension.isEmpty())
        return false;
    return std::any_of(set.begin(), set.end(), [extension](std::string_view member) {
        return extension == QLatin1String(member.data(), static_cast<qsizetype>(member.size()));
    });
}

QString hostOf(const QString& address)
{
    return QUrl(address).host().toLower();
}

} // namespace

bool isMarkdownExtension(QStringView extension)
{
    return contains(kMarkdown, extension);
}

bool isCodeTextExtension(QStringView extension)
{
    return contains(kCodeText, extension);
}

bool isOfficeExtension(QStringView extension)
{
    return contains(kOffice, extension);
}

bool isCodeViewExtension(QStringView extension)
{
    return contains(kCodeView, extension);
}

bool isPreviewableExtension(QStringView extension)
{
    return contains(kPreviewableOwn, extension) || contains(kCodeView, extension);
}

bool opensInDocumentEditor(const Document& document)
{
    switch (document.type) {
    case DocumentType::markdown:
        return true;
    case DocumentType::linked:
        return false;
    case DocumentType::imported:
        break;
    }
    if (!document.content || document.content->isEmpty())
        return false;
    const QString extension = document.fileExtension();
    return isMarkdownExtension(extension) || isCodeTextExtension(extension);
}

bool viewerOpensInDocumentEditor(const Document& document)
{
    return sourceMirrorOf(document).has_value() || opensInDocumentEditor(document);
}

DocumentKindIcon documentKindIcon(const Document& document)
{
    if (document.type == DocumentType::linked)
        return DocumentKindIcon::link;
    if (document.type != DocumentType::imported)
        return DocumentKindIcon::document;
    const QString e = document.fileExtension();
    if (e == QLatin1String("pdf"))
        return DocumentKindIcon::pdf;
    if (e == QLatin1String("doc") || e == QLatin1String("docx"))
        return DocumentKindIcon::document;
    if (e == QLatin1String("xls") || e == QLatin1String("xlsx"))
        return DocumentKindIcon::spreadsheet;
    if (e == QLatin1String("ppt") || e == QLatin1String("pptx"))
        return DocumentKindIcon::presentation;
    if (e == QLatin1String("txt") || e == QLatin1String("md"))
        return DocumentKindIcon::text;
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg") || e == QLatin1String("png")
        || e == QLatin1String("gif"))
        return DocumentKindIcon::image;
    return DocumentKindIcon::file;
}

OfficeCardLook officeCardLook(const QString& extension)
{
    OfficeCardLook look;
    look.label = extension.isEmpty() ? QStringLiteral("FILE") : extension.toUpper();
    if (extension == QLatin1String("doc") || extension == QLatin1String("docx")) {
        look.accent = 0xFF2A6CDF;
        look.icon = DocumentKindIcon::document;
    } else if (extension == QLatin1String("xls") || extension == QLatin1String("xlsx")) {
        look.accent = 0xFF1F8E3D;
        look.icon = DocumentKindIcon::spreadsheet;
    } else if (extension == QLatin1String("ppt") || extension == QLatin1String("pptx")) {
        look.accent = 0xFFE8650E;
        look.icon = DocumentKindIcon::presentation;
    }
    return look;
}

QString documentFileSizeText(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    constexpr qint64 kGiB = kMiB * 1024;
    if (bytes < kKiB)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < kMiB)
        return QString::number(static_cast<double>(bytes) / kKiB, 'f', 1) + QStringLiteral(" KB");
    if (bytes >= kGiB)
        return QString::number(static_cast<double>(bytes) / kGiB, 'f', 1) + QStringLiteral(" GB");
    return QString::number(static_cast<double>(bytes) / kMiB, 'f', 1) + QStringLiteral(" MB");
}

std::optional<QString> officeViewerAddress(const QString& fileUrl, const QString& serviceBase,
                                           const QList<QString>& knownViewerHosts)
{
    const QUrl base(serviceBase.trimmed());
    if (!base.isValid() || base.host().isEmpty()
        || (base.scheme() != QLatin1String("https") && base.scheme() != QLatin1String("http")))
        return std::nullopt;
    const QString host = hostOf(fileUrl);
    const auto isHostOrBelow = [&host](const QString& known) {
        const QString k = known.trimmed().toLower();
        return !k.isEmpty() && (host == k || host.endsWith(QLatin1Char('.') + k));
    };
    if (!host.isEmpty() && (isHostOrBelow(base.host()) || std::any_of(knownViewerHosts.begin(), knownViewerHosts.end(), isHostOrBelow)))
        return fileUrl;
    QString root = base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QStringLiteral("/viewer?url=") + QString::fromLatin1(QUrl::toPercentEncoding(fileUrl))
           + QStringLiteral("&embedded=true");
}

bool sameDetectedTasks(const QList<DetectedTask>& a, const QList<DetectedTask>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].title != b[i].title || a[i].description != b[i].description)
            return false;
    return true;
}

QString codeViewerHtml(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    // One pass replaces each character once, so an ampersand of an entity is escaped too.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': escaped += QLatin1String("&amp;"); break;
        case '<': escaped += QLatin1String("&lt;"); break;
        case '>': escaped += QLatin1String("&gt;"); break;
        case '"': escaped += QLatin1String("&quot;"); break;
        case '\'': escaped += QLatin1String("&#39;"); break;
        default: escaped += c;
        }
    }
    return QStringLiteral(
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
               "<title>Code Viewer</title>\n<style>\n"
               "* { margin: 0; padding: 0; box-sizing: border-box; }\n"
               "body { font-family: 'Monaco', 'Menlo', 'Ubuntu Mono', 'Consolas', 'source-code-pro', monospace; "
               "font-size: 14px; line-height: 1.6; background-color: #1e1e1e; color: #d4d4d4; padding: 20px; "
               "overflow-x: auto; }\n"
               ".code-container { background-color: #252526; border: 1px solid #3e3e3e; border-radius: 6px; "
               "padding: 16px; overflow-x: auto; }\n"
               "pre { margin: 0; white-space: pre-wrap; word-wrap: break-word; overflow-wrap: break-word; }\n"
               "code { font-family: inherit; font-size: inherit; color: inherit; }\n"
               "</style>\n</head>\n<body>\n<div class=\"code-container\"><pre><code>")
           + escaped + QStringLiteral("</code></pre></div>\n</body>\n</html>\n");
}

} // namespace tolvik
