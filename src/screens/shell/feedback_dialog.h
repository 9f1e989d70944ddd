#pragma once

#include "providers/feedback/bug_report_sending.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace tolvik {

class AppButton;
class SnackBarHost;
class ThemedLabel;

// The screenshot line of the feedback panel: "Paste" and "Choose" without a
// screenshot; thumbnail, name, size and remove with one.
class FeedbackScreenshotRow : public QWidget
{
public:
    FeedbackScreenshotRow(std::function<void()> choose, std::function<void()> paste, std::function<void()> remove,
                          QWidget* parent = nullptr);

    void setScreenshot(const std::optional<QByteArray>& bytes, const QString& name);
    QString nameText() const;
    QString sizeText() const;

private:
    QWidget* _empty;
    QWidget* _attached;
    QLabel* _thumbnail;
    ThemedLabel* _name;
    ThemedLabel* _size;
};

// The body of the "Send feedback" panel and the state of the open panel.
class FeedbackDialog : public QWidget
{
    Q_OBJECT

public:
    // `send` (required) sends the report once the panel closed.
    FeedbackDialog(QString pageId, BugReportSend send, QWidget* parent = nullptr);

    // Chooses one image file; an empty path means the choice was cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;
    void setFileChooser(FileChooser chooser) { _chooser = std::move(chooser); }

    // The Send button; disabled while the panel may not send.
    void setSendButton(AppButton* send);

    QString pageId() const { return _pageId; }
    QPlainTextEdit* descriptionField() const { return _description; }
    int charCount() const;
    bool canSend() const;
    QString helperLine() const;
    bool helperLineWarns() const { return _warning; }
    const std::optional<QByteArray>& screenshot() const { return _screenshot; }
    QString screenshotName() const { return _screenshotName; }
    bool dragOver() const { return _dragOver; }
    FeedbackScreenshotRow* screenshotRow() const { return _row; }

    void pasteScreenshot();
    void pickScreenshot();
    // The first of `urls` only.
    void handleDroppedFiles(const QList<QUrl>& urls);
    void clearScreenshot();
    // Closes the panel, then uploads in the background and tells the outcome.
    void send();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void attach(QByteArray bytes, QString name);
    void tell(const QString& text);
    bool closed() const;
    void setDragOver(bool over);
    // Reads a chosen or dropped file: none, with `message` set when it is refused.
    std::optional<QByteArray> readImageFile(const QString& path, QString* message, QString* readError) const;

    QString _pageId;
    QPlainTextEdit* _description;
    ThemedLabel* _helper;
    FeedbackScreenshotRow* _row;
    ThemedLabel* _footer;
    QWidget* _dropLayer;
    QPointer<AppButton> _send;
    std::optional<QByteArray> _screenshot;
    QString _screenshotName;
    bool _dragOver = false;
    bool _warning = false;
    FileChooser _chooser;
    BugReportSend _sendReport;
};

// Opens the feedback panel for the page `pageId` names; returns at once. The report goes out
// through `send` (bugReportSendOf the window: as its account at the send).
void showFeedbackDialog(QWidget* context, BugReportSend send, const QString& pageId);

// Uploads `report` and tells the outcome in `snacks`; a failure offers
// "Retry" until it is used or dismissed.
void startBugReportUpload(QPointer<SnackBarHost> snacks, BugReportSend send, BugReport report);

} // namespace tolvik
