#include "screens/documents/import_document_content.h"

#include "providers/documents/open_documents.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/composer/composer_attachment_ui.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "models/documents/document_link.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/text/app_input.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {
namespace {

constexpr char32_t kImportLinkGlyph = 0xE102;     // link
constexpr char32_t kImportUploadGlyph = 0xE19E;   // upload
constexpr char32_t kImportTitleGlyph = 0xE329;    // file-type
constexpr char32_t kImportPreviewGlyph = 0xE0B9;  // external-link
constexpr char32_t kImportAlertGlyph = 0xE077;    // alert-circle

void importInk(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* importText(const QString& text, const TextStyle& style, int ink, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setFont(style.toFont());
    label->setWordWrap(true);
    importInk(label, currentTokens().ink(ink));
    return label;
}

// One icon-font glyph, centred.
class ImportGlyph : public QWidget
{
public:
    ImportGlyph(char32_t glyph, double size, QWidget* parent = nullptr) : QWidget(parent), _glyph(glyph), _size(size)
    {
        setFixedSize(int(size) + 8, int(size) + 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setGlyph(char32_t glyph)
    {
        _glyph = glyph;
        update();
    }
    char32_t glyph() const { return _glyph; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, rect(), _glyph, _size, currentTokens().ink(60));
    }

private:
    char32_t _glyph;
    double _size;
};

// A bordered box of fixed height that reports clicks.
class ImportDropArea : public QWidget
{
public:
    ImportDropArea(std::function<void()> onClick, QWidget* parent = nullptr) : QWidget(parent), _onClick(std::move(onClick))
    {
        setFixedHeight(200);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(currentTokens().ink(20));
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick)
            _onClick();
    }

private:
    std::function<void()> _onClick;
};

QWidget* importBox(QWidget* parent = nullptr)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("importBox"));
    const AppTokens& tokens = currentTokens();
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#importBox { border: 1px solid %1; border-radius: 12px; }")
                           .arg(tokens.ink(20).name(QColor::HexArgb)));
    return box;
}

QLabel* importErrorBox()
{
    auto* box = new QLabel;
    box->setWordWrap(true);
    box->setFont(AppleTypography::captionStyle().toFont());
    const QColor error = currentTokens().color(ColorRole::Error);
    box->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                      " padding: 10px; }")
                           .arg(error.name(QColor::HexArgb), withOpacity(error, 0.08).name(QColor::HexArgb),
                                withOpacity(error, 0.3).name(QColor::HexArgb)));
    box->hide();
    return box;
}

AppInput* importTitleInput()
{
    auto* field = new AppInput;
    field->setLabel(QStringLiteral("Document Title"));
    field->setHintText(QStringLiteral("Enter a title for this document"));
    field->setPrefixIcon(kImportTitleGlyph);
    return field;
}

TextStyle importHeading()
{
    TextStyle style = AppleTypography::subheadStyle();
    style.weight = AppleTypography::semibold();
    return style;
}

QScrollArea* importScrolling(QWidget* column)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(column);
    return scroll;
}

QCoro::Task<std::optional<QUrl>> importPickWithDialog(QPointer<QWidget> context)
{
    if (!context)
        co_return std::nullopt;
    auto* dialog = new QFileDialog(context->window());
    dialog->setFileMode(QFileDialog::ExistingFile);
    Completer<std::optional<QUrl>> picked;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, picked](int result) mutable {
        const QList<QUrl> urls = dialog->selectedUrls();
        picked.complete(result == QDialog::Accepted && !urls.isEmpty() ? std::optional<QUrl>(urls.first())
                                                                        : std::nullopt);
        dialog->deleteLater();
    });
    dialog->open();
    co_return co_await picked.task();
}

} // namespace

ImportDocumentContent::ImportDocumentContent(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options))
{
    if (!_options.pickFile)
        _options.pickFile = importPickWithDialog;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _tabs = new AppTabs;
    _tabs->setTabs({AppTabItem{int(linkTab), QStringLiteral("Link Document"), nullptr},
                    AppTabItem{int(uploadTab), QStringLiteral("Upload File"), nullptr}});
    _tabs->setExpand(true);
    _tabs->setValue(int(linkTab));
    connect(_tabs, &AppTabs::valueChosen, this, [this](const QVariant& value) { showTab(Tab(value.toInt())); });
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(24, 12, 24, 0);
    tabRow->addWidget(_tabs);
    column->addLayout(tabRow);

    _pages = new QStackedWidget;
    _pages->addWidget(importScrolling(buildLinkPage()));
    _pages->addWidget(importScrolling(buildUploadPage()));
    column->addWidget(_pages, 1);

    // Both tabs show one title.
    auto follow = [this](AppInput* other) {
        return [this, other](const QString& text) {
            if (_syncingTitle)
                return;
            _title = text;
            _syncingTitle = true;
            if (other->text() != text)
                other->setText(text);
            _syncingTitle = false;
            if (!text.isEmpty()) {
                _linkTitle->setErrorText({});
                _uploadTitle->setErrorText({});
            }
        };
    };
    connect(_linkTitle, &AppInput::textChanged, this, follow(_uploadTitle));
    connect(_uploadTitle, &AppInput::textChanged, this, follow(_linkTitle));
    connect(_url, &AppInput::textChanged, this, [this](const QString& text) { checkUrl(text); });

    auto& creation = state.read(documentCreationStateProvider);
    listen(creation, this, [this](const DocumentCreationState& s) { showCreation(s); }, true);
}

ImportDocumentContent::~ImportDocumentContent() = default;

QWidget* ImportDocumentContent::buildLinkPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    column->addWidget(importText(QStringLiteral("Link External Document"), importHeading(), 90));
    column->addWidget(importText(
        QStringLiteral("Import documents from external sources like Google Docs, Figma, Notion, and more."),
        AppleTypography::bodySmStyle(), 60));

    _url = new AppInput;
    _url->setLabel(QStringLiteral("Document URL"));
    _url->setHintText(QStringLiteral("https://docs.google.com/document/d/…"));
    _url->setPrefixIcon(kImportLinkGlyph);
    column->addWidget(_url);
    _linkTitle = importTitleInput();
    column->addWidget(_linkTitle);

    _preview = importBox();
    auto* preview = new QVBoxLayout(_preview);
    preview->setContentsMargins(16, 12, 16, 16);
    auto* previewHead = new QHBoxLayout;
    previewHead->addWidget(new ImportGlyph(kImportPreviewGlyph, 14));
    previewHead->addWidget(importText(QStringLiteral("Preview"), AppleTypography::bodySmStyle(), 80), 1);
    preview->addLayout(previewHead);
    auto* previewBody = new QWidget;
    previewBody->setFixedHeight(200);
    auto* body = new QVBoxLayout(previewBody);
    body->addStretch();
    body->addWidget(new ImportGlyph(kImportPreviewGlyph, 32), 0, Qt::AlignHCenter);
    auto* previewTitle = importText(QStringLiteral("External Document Preview"), AppleTypography::bodySmStyle(), 80);
    previewTitle->setAlignment(Qt::AlignHCenter);
    body->addWidget(previewTitle);
    auto* previewNote = importText(QStringLiteral("Preview will be available after import"),
                                   AppleTypography::captionStyle(), 60);
    previewNote->setAlignment(Qt::AlignHCenter);
    body->addWidget(previewNote);
    body->addStretch();
    preview->addWidget(previewBody);
    _preview->hide();
    column->addWidget(_preview);

    _import = new AppButton(QStringLiteral("Import Document"));
    _import->setFullWidth(true);
    connect(_import, &AppInteraction::tapped, this, [this] { spawn(importLinkedDocument(), "import a linked document"); });
    column->addWidget(_import);
    _linkError = importErrorBox();
    column->addWidget(_linkError);
    column->addStretch();
    return page;
}

QWidget* ImportDocumentContent::buildUploadPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    column->addWidget(importText(QStringLiteral("Upload File"), importHeading(), 90));
    column->addWidget(importText(QStringLiteral("Upload documents from your device. Supported formats: PDF, DOC, "
                                                "DOCX, XLS, XLSX, PPT, PPTX, TXT, MD, and more."),
                                 AppleTypography::bodySmStyle(), 60));

    auto* area = new ImportDropArea([this] { spawn(pickFile(), "pick a file to upload"); });
    area->setObjectName(QStringLiteral("importFileArea"));
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->addStretch();
    areaColumn->addWidget(new ImportGlyph(kImportUploadGlyph, 32), 0, Qt::AlignHCenter);
    auto* tap = importText(QStringLiteral("Tap to select file"), AppleTypography::bodySmStyle(), 80);
    tap->setAlignment(Qt::AlignHCenter);
    tap->setAttribute(Qt::WA_TransparentForMouseEvents);
    areaColumn->addWidget(tap);
    auto* drop = importText(QStringLiteral("or drag and drop files here"), AppleTypography::captionStyle(), 60);
    drop->setAlignment(Qt::AlignHCenter);
    drop->setAttribute(Qt::WA_TransparentForMouseEvents);
    areaColumn->addWidget(drop);
    areaColumn->addStretch();
    column->addWidget(area);

    _fileCard = importBox();
    auto* card = new QHBoxLayout(_fileCard);
    card->setContentsMargins(12, 10, 8, 10);
    card->setSpacing(10);
    auto* icon = new ImportGlyph(glyphFor(ImportFileKind::generic), 20);
    icon->setObjectName(QStringLiteral("importFileIcon"));
    card->addWidget(icon);
    _fileIcon = nullptr;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    TextStyle bold = AppleTypography::bodySmStyle();
    bold.weight = AppleTypography::semibold();
    _fileName = importText({}, bold, 90);
    _fileSize = importText({}, AppleTypography::captionStyle(), 60);
    names->addWidget(_fileName);
    names->addWidget(_fileSize);
    card->addLayout(names, 1);
    _fileClose = new AppIconButton(glyphs::kX, QStringLiteral("Remove file"));
    connect(_fileClose, &AppInteraction::tapped, this, [this] { selectFile(std::nullopt); });
    card->addWidget(_fileClose);
    _fileCard->hide();
    column->addWidget(_fileCard);

    _uploadTitle = importTitleInput();
    column->addWidget(_uploadTitle);
    _upload = new AppButton(QStringLiteral("Upload Document"));
    _upload->setFullWidth(true);
    connect(_upload, &AppInteraction::tapped, this, [this] { spawn(uploadDocument(), "upload a document"); });
    column->addWidget(_upload);
    _uploadError = importErrorBox();
    column->addWidget(_uploadError);
    column->addStretch();
    refreshUploadButton();
    return page;
}

void ImportDocumentContent::showTab(Tab tab)
{
    _tab = tab;
    _tabs->setValue(int(tab));
    _pages->setCurrentIndex(int(tab));
}

char32_t ImportDocumentContent::glyphFor(ImportFileKind kind)
{
    switch (kind) {
    case ImportFileKind::pdf: return 0xE36D;            // file-type-2
    case ImportFileKind::wordProcessing: return 0xE0CC; // file-text, as the documents rows
    case ImportFileKind::spreadsheet: return 0xE326;    // file-spreadsheet
    case ImportFileKind::presentation: return 0xE4AE;   // presentation
    case ImportFileKind::plainText: return 0xE329;      // file-type
    case ImportFileKind::image: return 0xE0F6;          // image
    case ImportFileKind::generic: return 0xE0C0;        // file
    }
    return 0xE0C0;
}

std::optional<ImportFileKind> ImportDocumentContent::selectedFileKind() const
{
    if (!_file)
        return std::nullopt;
    return importFileKindOf(selectedFileName());
}

QString ImportDocumentContent::selectedFileName() const
{
    if (!_file)
        return {};
    return _file->mid(_file->lastIndexOf(QLatin1Char('/')) + 1);
}

QString ImportDocumentContent::selectedFileSizeText() const
{
    if (!_file)
        return {};
    const QFileInfo info(*_file);
    // Moved or removed since it was picked: no size to tell.
    return info.exists() ? formatImportFileSize(info.size()) : QString();
}

void ImportDocumentContent::checkUrl(const QString& text)
{
    if (text.isEmpty()) {
        _urlError.reset();
        _url->setErrorText({});
        _preview->hide();
        return;
    }
    const bool valid = isDocumentLinkUrl(text);
    _urlError = valid ? std::nullopt : std::optional<QString>(QStringLiteral("Invalid URL"));
    _url->setErrorText(_urlError.value_or(QString()));
    _preview->setVisible(!_urlError);
    if (valid && _title.isEmpty()) {
        const Json metadata = documentLinkMetadata(text);
        if (metadata.contains("title") && metadata["title"].is_string())
            setTitle(QString::fromStdString(metadata["title"].get<std::string>()));
    }
}

void ImportDocumentContent::setTitle(const QString& title)
{
    _linkTitle->setText(title);
    _title = title;
}

void ImportDocumentContent::selectFile(std::optional<QString> path)
{
    _file = std::move(path);
    _fileCard->setVisible(_file.has_value());
    if (_file) {
        if (auto* icon = dynamic_cast<ImportGlyph*>(_fileCard->findChild<QWidget*>(QStringLiteral("importFileIcon"))))
            icon->setGlyph(glyphFor(*selectedFileKind()));
        _fileName->setText(selectedFileName());
        _fileSize->setText(selectedFileSizeText());
    }
    refreshUploadButton();
}

void ImportDocumentContent::refreshUploadButton()
{
    if (!_upload)
        return;
    _upload->setLoading(_busy);
    _upload->setInteractionEnabled(_file.has_value() && !_busy);
}

void ImportDocumentContent::showCreation(const DocumentCreationState& state)
{
    _busy = state.isLoading;
    _import->setLoading(_busy);
    _import->setInteractionEnabled(!_busy);
    refreshUploadButton();
    const QString error = state.error.value_or(QString());
    for (QLabel* box : {_linkError, _uploadError}) {
        box->setText(error);
        box->setVisible(state.error.has_value());
    }
}

void ImportDocumentContent::snack(const QString& text, int tone, qint64 durationMs)
{
    SnackBarHost* host = SnackBarHost::forWidget(this);
    if (!host)
        return;
    // A result first hides the message before it.
    if (host->isShowing())
        host->dismissCurrent();
    SnackBarRequest request;
    request.text = text;
    request.tone = SnackBarTone(tone);
    request.durationMs = durationMs;
    host->show(request);
}

QCoro::Task<void> ImportDocumentContent::pickFile()
{
    QPointer<ImportDocumentContent> self(this);
    std::optional<QUrl> picked;
    try {
        QCoro::Task<std::optional<QUrl>> picking = _options.pickFile(QPointer<QWidget>(this));
        picked = co_await std::move(picking);
    } catch (const FilePickerUnavailableError&) {
        if (self)
            self->snack(QStringLiteral("File picker is not available. Please restart the app to enable file selection."),
                        int(SnackBarTone::primary), 5000);
        co_return;
    } catch (const std::exception& error) {
        if (self)
            self->snack(QStringLiteral("Error selecting file: ") + QString::fromUtf8(error.what()),
                        int(SnackBarTone::failure), 4000);
        co_return;
    }
    if (!self || !picked)
        co_return;
    const QString path = picked->isLocalFile() ? picked->toLocalFile() : QString();
    if (path.isEmpty()) {
        snack(QStringLiteral("Unable to access selected file. Please try again."), int(SnackBarTone::failure), 3000);
        co_return;
    }
    if (!QFileInfo::exists(path)) {
        snack(QStringLiteral("Selected file no longer exists. Please try again."), int(SnackBarTone::failure), 3000);
        co_return;
    }
    if (_title.isEmpty())
        setTitle(importTitleFromFileName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)));
    selectFile(path);
}

QCoro::Task<void> ImportDocumentContent::importLinkedDocument()
{
    const QString url = _url->text();
    const QString title = _title;
    const std::optional<QString> urlProblem = importUrlFormError(url);
    // The form shows every rule's message at once.
    if (urlProblem)
        _url->setErrorText(*urlProblem);
    if (title.isEmpty())
        _linkTitle->setErrorText(QStringLiteral("Please enter a title"));
    if (urlProblem || title.isEmpty() || _busy || !_state)
        co_return;
    QPointer<ImportDocumentContent> self(this);
    auto creating = _state->read(documentCreationStateProvider).createLinkedDocument(url, title);
    const std::optional<Document> created = co_await std::move(creating);
    if (self && created)
        self->openImported(*created);
}

QCoro::Task<void> ImportDocumentContent::uploadDocument()
{
    if (!_file || _busy || !_state)
        co_return;
    if (_title.isEmpty()) {
        _uploadTitle->setErrorText(QStringLiteral("Please enter a title"));
        co_return;
    }
    QPointer<ImportDocumentContent> self(this);
    auto creating = _state->read(documentCreationStateProvider).createImportedDocument(*_file, _title);
    const std::optional<Document> created = co_await std::move(creating);
    if (self && created)
        self->openImported(*created);
}

void ImportDocumentContent::openImported(const Document& created)
{
    // The new document is what the screen shows next, not the one open before the import.
    if (_state)
        _state->read(openDocumentsProvider).openCreated(created);
    if (_options.onDone)
        _options.onDone();
}

} // namespace tolvik
