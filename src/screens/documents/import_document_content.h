#pragma once

#include "core/documents/document_import_rules.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class AppTabs;
class StateContainer;
struct Document;
struct DocumentCreationState;

// Brings a document in from outside: a link to an outside page ("Link Document") or a file from
// this computer ("Upload File"), with one title shared by both tabs. The window's creation holder
// makes the document; its busy state and last error show here, and what was typed stays on failure.
class ImportDocumentContent : public QWidget
{
    Q_OBJECT

public:
    // One file of any type; none when cancelled. Throws FilePickerUnavailableError when no picker
    // can be shown.
    using PickFile = std::function<QCoro::Task<std::optional<QUrl>>(QPointer<QWidget> context)>;

    struct Options
    {
        // After a successful import.
        std::function<void()> onDone;
        // Empty: the desktop's file dialog.
        PickFile pickFile;
    };

    enum Tab { linkTab = 0, uploadTab = 1 };

    ImportDocumentContent(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~ImportDocumentContent() override;

    Tab currentTab() const { return _tab; }
    void showTab(Tab tab);

    AppTabs* tabs() const { return _tabs; }
    AppInput* urlField() const { return _url; }
    AppInput* linkTitleField() const { return _linkTitle; }
    AppInput* uploadTitleField() const { return _uploadTitle; }
    AppButton* importButton() const { return _import; }
    AppButton* uploadButton() const { return _upload; }
    QWidget* previewCard() const { return _preview; }
    QWidget* fileCard() const { return _fileCard; }
    AppIconButton* fileCardClose() const { return _fileClose; }
    QLabel* linkErrorBox() const { return _linkError; }
    QLabel* uploadErrorBox() const { return _uploadError; }

    QString titleText() const { return _title; }
    std::optional<QString> urlError() const { return _urlError; }
    std::optional<QString> selectedFile() const { return _file; }
    std::optional<ImportFileKind> selectedFileKind() const;
    QString selectedFileName() const;
    QString selectedFileSizeText() const;

    [[nodiscard]] QCoro::Task<void> pickFile();
    [[nodiscard]] QCoro::Task<void> importLinkedDocument();
    [[nodiscard]] QCoro::Task<void> uploadDocument();

    static char32_t glyphFor(ImportFileKind kind);

private:
    // Opens the document just made and ends the import.
    void openImported(const Document& created);
    QWidget* buildLinkPage();
    QWidget* buildUploadPage();
    void checkUrl(const QString& text);
    void setTitle(const QString& title);
    void selectFile(std::optional<QString> path);
    void showCreation(const DocumentCreationState& state);
    void refreshUploadButton();
    void snack(const QString& text, int tone, qint64 durationMs);

    QPointer<StateContainer> _state;
    Options _options;
    Tab _tab = linkTab;
    AppTabs* _tabs = nullptr;
    QStackedWidget* _pages = nullptr;
    AppInput* _url = nullptr;
    AppInput* _linkTitle = nullptr;
    AppInput* _uploadTitle = nullptr;
    QWidget* _preview = nullptr;
    AppButton* _import = nullptr;
    AppButton* _upload = nullptr;
    QLabel* _linkError = nullptr;
    QLabel* _uploadError = nullptr;
    QWidget* _fileCard = nullptr;
    QLabel* _fileIcon = nullptr;
    QLabel* _fileName = nullptr;
    QLabel* _fileSize = nullptr;
    AppIconButton* _fileClose = nullptr;
    QString _title;
    std::optional<QString> _urlError;
    std::optional<QString> _file;
    bool _busy = false;
    bool _syncingTitle = false;
};

} // namespace tolvik
