#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace tolvik {

class AnchoredMenu;
class SystemShareSheet;

// What the exports hand their files to; empty members take the desktop's.
struct ExportMenuDeps
{
    SystemShareSheet* shareSheet = nullptr;
    // Opens a file in its default application (the print page in the browser); false on failure.
    std::function<bool(const QUrl& url)> openUrl;
    QString folder; // the temporary files' folder; empty: temporaryFilesFolder()
};

// A document's text leaving the app as a file: Markdown, plain text and a small HTML page go to
// the share sheet, the print page opens in the browser. Also the "Export" button with its menu of
// "Markdown (.md)", "HTML (.html)" and "Plain text (.txt)". Failures are told in the snack bar of
// the place the export was started from.
class ExportMenu : public QWidget
{
    Q_OBJECT

public:
    ExportMenu(QString title, QString markdown, ExportMenuDeps deps = {}, QWidget* parent = nullptr);
    ~ExportMenu() override;

    void setContent(QString title, QString markdown);
    const QString& title() const { return _title; }
    const QString& markdown() const { return _markdown; }
    AnchoredMenu* menu() const { return _menu; }

    [[nodiscard]] QCoro::Task<void> exportMarkdown(QPointer<QWidget> place);
    [[nodiscard]] QCoro::Task<void> exportText(QPointer<QWidget> place);
    [[nodiscard]] QCoro::Task<void> exportHtml(QPointer<QWidget> place);
    [[nodiscard]] QCoro::Task<void> exportPdf(QPointer<QWidget> place);

    // The files are written to (tests); empty before the first export.
    const QString& lastFile() const { return _lastFile; }

private:
    [[nodiscard]] QCoro::Task<void> shareFile(QPointer<QWidget> place, QString fileName, QString content);

    QString _title;
    QString _markdown;
    ExportMenuDeps _deps;
    AnchoredMenu* _menu = nullptr;
    QString _lastFile;
};

} // namespace tolvik
