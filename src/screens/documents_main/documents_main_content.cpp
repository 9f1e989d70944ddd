#include "screens/documents_main/documents_main_content.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/documents/imported_file_loader.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/documents/pdf_document_pane.h"
#include "utils/async/spawn.h"
#include "widgets/documents/pdf_document_view.h"
#include "widgets/ui/controls/app_button.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {
namespace {

bool mainContentCodeExtension(const QString& ext)
{
    static const QStringList code = {QStringLiteral("md"),   QStringLiteral("markdown"), QStringLiteral("txt"),
                                     QStringLiteral("json"), QStringLiteral("yaml"),     QStringLiteral("yml"),
                                     QStringLiteral("py"),   QStringLiteral("js"),       QStringLiteral("ts"),
                                     QStringLiteral("cpp"),  QStringLiteral("h"),        QStringLiteral("rs"),
                                     QStringLiteral("go"),   QStringLiteral("java"),     QStringLiteral("sh")};
    return code.contains(ext);
}

// An imported file or outside page the documents area has no view of its own for: its title and
// a way to open it outside the app.
class DocumentFileCard : public QWidget
{
public:
    DocumentFileCard(StateContainer& state, const Document& document, QWidget* parent)
        : QWidget(parent), _document(document)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(32, 32, 32, 32);
        column->setSpacing(8);
        column->addStretch();
        auto* title = new QLabel(document.title.isEmpty() ? QStringLiteral("Untitled") : document.title);
        TextStyle style = AppleTypography::subheadStyle();
        style.weight = AppleTypography::semibold();
        title->setFont(style.toFont());
        title->setAlignment(Qt::AlignHCenter);
        title->setWordWrap(true);
        column->addWidget(title);
        const QString detail = document.type == DocumentType::linked ? document.externalUrl.value_or(QString())
                                                                     : document.fileName.value_or(QString());
        if (!detail.isEmpty()) {
            auto* line = new QLabel(detail);
            line->setFont(AppleTypography::captionStyle().toFont());
            line->setAlignment(Qt::AlignHCenter);
            line->setWordWrap(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::WindowText, currentTokens().ink(60));
            line->setPalette(palette);
            column->addWidget(line);
        }
        auto* open = new AppButton(document.type == DocumentType::linked ? QStringLiteral("Open link")
                                                                         : QStringLiteral("Open file"));
        open->setObjectName(QStringLiteral("documentFileOpen"));
        column->addSpacing(12);
        column->addWidget(open, 0, Qt::AlignHCenter);
        column->addStretch();

        ImportedFileHost host;
        QPointer<DocumentFileCard> self(this);
        host.document = [self]() -> std::optional<Document> {
            return self ? std::optional<Document>(self->_document) : std::nullopt;
        };
        host.shown = [self] { return self && self->isVisible(); };
        host.resetLoad = [](bool) {};
        host.initializeWebView = [](const QString&) {};
        _loader = std::make_unique<ImportedFileLoader>(state, std::move(host));
        connect(open, &AppInteraction::tapped, this, [this] {
            if (_document.type == DocumentType::linked) {
                // Only web pages leave the app from here.
                const QUrl url(_document.externalUrl.value_or(QString()));
                const QString scheme = url.scheme().toLower();
                if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
                    QDesktopServices::openUrl(url);
                return;
            }
            spawn(_loader->openFileWithSystemApp(), "open an imported file");
        });
    }

private:
    Document _document;
    std::unique_ptr<ImportedFileLoader> _loader;
};

// The PDF view of an imported PDF, with the loader it reads through.
class DocumentPdfContent : public QWidget
{
public:
    DocumentPdfContent(StateContainer& state, const Document& document, QWidget* parent)
        : QWidget(parent), _document(document)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        ImportedFileHost host;
        QPointer<DocumentPdfContent> self(this);
        host.document = [self]() -> std::optional<Document> {
            return self ? std::optional<Document>(self->_document) : std::nullopt;
        };
        host.shown = [self] { return self != nullptr; };
        host.resetLoad = [](bool) {};
        host.initializeWebView = [](const QString&) {};
        _loader = std::make_unique<ImportedFileLoader>(state, std::move(host));
        _view = makePdfDocumentView(state, *_loader, document.fileUrl.value_or(QString()), this);
        if (_view)
            column->addWidget(_view.get());
    }
    ~DocumentPdfContent() override { _view.reset(); }

private:
    Document _document;
    std::unique_ptr<ImportedFileLoader> _loader;
    std::unique_ptr<PdfDocumentView> _view;
};

} // namespace

bool documentOpensInEditor(const Document& document)
{
    if (document.type == DocumentType::markdown)
        return true;
    return document.type == DocumentType::imported && document.content && !document.content->isEmpty()
           && mainContentCodeExtension(document.fileExtension());
}

QWidget* makeDocumentsMainContent(StateContainer& state, const Document& document, std::function<void()> onClose,
                                  QWidget* parent)
{
    if (documentOpensInEditor(document)) {
        DocumentEditorPaneInputs inputs;
        inputs.document = document;
        inputs.onClose = std::move(onClose);
        return new DocumentEditorPane(state, std::move(inputs), parent);
    }
    if (document.type == DocumentType::imported && document.fileUrl && !document.fileUrl->isEmpty()
        && document.fileExtension() == QLatin1String("pdf"))
        return new DocumentPdfContent(state, document, parent);
    return new DocumentFileCard(state, document, parent);
}

} // namespace tolvik
