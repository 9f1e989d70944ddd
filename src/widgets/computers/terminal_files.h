#pragma once

#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_file_view.h"
#include "models/computers/terminal_pane_source.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppIconButton;
class KeyedList;
class TerminalPane;

// The lines of a text file with their numbers in a gutter; only the lines in view are painted.
class TerminalFileLines : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalFileLines(QWidget* parent = nullptr);
    void setFile(QStringList lines, qsizetype widest);
    const QStringList& lines() const { return _lines; }
    double gutterWidth() const;
    double contentWidth() const;

protected:
    QSize sizeHint() const override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont font() const;
    double letterWidth() const;
    double lineHeight() const;

    QStringList _lines;
    qsizetype _widest = 0;
};

// The "files" pane of a live session: its working folder one level at a time with crumbs, text
// files with line numbers, and downloads into the user's Downloads folder. Every read carries a
// generation, so an answer that arrives after a newer read (or after the way back) changes
// nothing; a failed read keeps the last good listing beside the error.
class TerminalFiles : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kFolderFailed = "Couldn't read that folder.";
    static constexpr const char* kFileFailed = "Couldn't read that file.";
    static constexpr const char* kDownloadFailed = "Couldn't download that file.";

    TerminalFiles(QString executionId, TerminalPaneSource source, QWidget* parent = nullptr);

    void load(const QString& path);
    void openEntry(const TerminalFolderEntry& entry);
    void view(const QString& path);
    void back();
    void download(const QString& path);
    // Later reads and downloads go to this execution; what is shown stays.
    void setExecutionId(QString executionId) { _executionId = std::move(executionId); }

    const QString& path() const { return _path; }
    const std::optional<TerminalFolder>& folder() const { return _folder; }
    const std::optional<QString>& error() const { return _error; }
    bool loading() const { return _loading; }
    bool downloading() const { return _downloading; }
    const std::optional<QString>& openPath() const { return _openPath; }
    const std::optional<OpenTerminalFile>& openFile() const { return _openFile; }
    const std::optional<QString>& fileError() const { return _fileError; }
    // The texts of the folder body's rows, in order (entries, then the notes).
    QStringList shownRows() const;
    // The crumbs' texts, "Files" first.
    QStringList crumbs() const;
    TerminalPane* pane() const { return _pane; }
    TerminalFileLines* fileLines() const { return _lines; }

Q_SIGNALS:
    // A sentence for the snack bar ("Saved … to Downloads", a failure).
    void said(const QString& text);

private:
    QString join(const QString& name) const;
    void closeFile();
    void say(const QString& text);
    [[nodiscard]] QCoro::Task<void> runLoad(QString path, quint64 generation);
    [[nodiscard]] QCoro::Task<void> runView(QString path, quint64 generation);
    [[nodiscard]] QCoro::Task<void> runDownload(QString path);
    void refresh(bool listingChanged = false);
    void refreshTitle();
    void refreshFolder(bool listingChanged);
    void refreshFile();

    QString _executionId;
    TerminalPaneSource _source;
    QString _path;
    std::optional<TerminalFolder> _folder;
    std::optional<QString> _error;
    bool _loading = false;
    bool _downloading = false;
    std::optional<QString> _openPath;
    std::optional<OpenTerminalFile> _openFile;
    std::optional<QString> _fileError;
    quint64 _generation = 0;

    TerminalPane* _pane = nullptr;
    QScrollArea* _crumbsScroll = nullptr;
    QWidget* _crumbs = nullptr;
    QHBoxLayout* _crumbsRow = nullptr;
    QStackedWidget* _pages = nullptr;
    QLabel* _folderError = nullptr;
    KeyedList* _list = nullptr;
    QWidget* _filePage = nullptr;
    QVBoxLayout* _fileColumn = nullptr;
    QScrollArea* _linesScroll = nullptr;
    TerminalFileLines* _lines = nullptr;
};

} // namespace tolvik
