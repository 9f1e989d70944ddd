#pragma once

#include "widgets/chat/transcript/message_content_host.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class MessageTextPart;

// The texts of one kind of media work: while it runs, and when it failed.
struct MediaAnalysisLabels
{
    QString inProgress;
    QString failed;
};

// A small spinner and the running text in italics.
class MediaAnalysisInProgressRow : public QWidget
{
public:
    explicit MediaAnalysisInProgressRow(const QString& text, QWidget* parent = nullptr);
};

// The Markdown of a result's details, in the small muted body style.
class MediaAnalysisDetailsText : public QWidget, private MessageContentHost
{
public:
    explicit MediaAnalysisDetailsText(const QString& markdown, QWidget* parent = nullptr);
    ~MediaAnalysisDetailsText() override;

    QString plainText() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The text part repaints itself (hover, press); its size never changes on its own.
    void contentSizeChanged() override {}
    void contentNeedsPaint() override { update(); }

    std::unique_ptr<MessageTextPart> _part;
};

// The result of finished media work: icon and title, the summary, and a
// "Details" toggle (key "media-analysis-details-toggle") over the details.
class MediaAnalysisResultCard : public QWidget
{
public:
    struct Inputs
    {
        char32_t icon = 0;
        QString title;
        QString summary;
        std::optional<QString> detailsLabel; // none: "Details"
        std::optional<QString> details;      // Markdown
    };

    explicit MediaAnalysisResultCard(Inputs inputs, QWidget* parent = nullptr);

    bool isExpanded() const { return _expanded; }
    // The toggle, or nullptr when there are no details.
    QWidget* detailsToggle() const { return _toggle; }
    QWidget* detailsView() const { return _details; }
    void toggleDetails();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Inputs _in;
    bool _expanded = false;
    QWidget* _toggle = nullptr;
    QWidget* _details = nullptr;
};

// The one line under a media message about its analysis: the failure (with
// " · Retry" when a retry is given), else the running line, else the result
// card, else nothing at all.
class MediaAnalysisStatus : public QWidget
{
    Q_OBJECT

public:
    using Retry = std::function<QCoro::Task<void>()>;

    // Takes over `result`.
    MediaAnalysisStatus(bool inProgress, bool failed, MediaAnalysisLabels labels, Retry onRetry = {},
                        MediaAnalysisResultCard* result = nullptr, QWidget* parent = nullptr);

    enum class Shown { nothing, retry, retrying, inProgress, result };
    Shown shown() const;
    // What the failure row reads: the failure text, with " · Retry" when it can retry.
    QString failedText() const;
    // A tap on the failure row; nothing without a retry or while one runs.
    void retry();

private:
    friend struct MediaAnalysisStatusOps;
    void rebuild();

    bool _inProgress;
    bool _failed;
    MediaAnalysisLabels _labels;
    Retry _onRetry;
    MediaAnalysisResultCard* _result;
    bool _retrying = false;
    QVBoxLayout* _column;
};

} // namespace tolvik
