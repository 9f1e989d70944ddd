#pragma once

#include "models/agent_turns/browser_task.h"
#include "models/agents/draft_filing_preview.h"
#include "utils/json/json.h"
#include "widgets/chat_media/chat_media_services.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace tolvik {

class AgentOutsideImage;
class AppButton;

// What the card of a browser run needs besides the run itself.
struct BrowserTaskCardContext
{
    // The saved browser-test evidence is shown (the orchestration feature is on).
    bool evidenceVisible = false;
    // Builds the gallery of evidence saved into a document; none shows nothing there.
    std::function<QWidget*(const QString& documentId)> evidenceGallery;
    // Opens a recording in the browser; none: openWebLink. True when it opened.
    std::function<bool(const QString& url)> openWebLink;
    // Loads the screenshots; none: they fail.
    ChatMediaServices media;
};

QColor browserTaskToneColor(BrowserTaskTone tone);

// An agent's browser run: outcome, goal, summary, evidence or blocker, whether
// it can go on, its steps, recording and report, cost, and the screenshots of
// its steps (the newest large, all in a filmstrip that ends at the newest).
class BrowserTaskCard : public QWidget
{
    Q_OBJECT

public:
    BrowserTaskCard(const Json& task, BrowserTaskCardContext context, QWidget* parent = nullptr);

Q_SIGNALS:
    // "Report" was tapped: open the run's knowledge document.
    void documentOpenRequested(const QString& documentId);

public:
    const BrowserTaskFacts& facts() const { return _facts; }
    QString outcomeText() const;
    QColor outcomeColor() const;
    QString stepText() const;
    AppButton* recordingButton() const { return _recording; }
    AppButton* reportButton() const { return _report; }
    AgentOutsideImage* screenshot() const { return _screenshot; }
    // The thumbnails, left to right; empty without a filmstrip.
    QList<AgentOutsideImage*> filmstrip() const { return _thumbnails; }
    QWidget* evidence() const { return _evidence; }
    QScrollArea* filmstripArea() const { return _strip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    BrowserTaskFacts _facts;
    BrowserTaskCardContext _context;
    QLabel* _outcome = nullptr;
    QLabel* _steps = nullptr;
    AppButton* _recording = nullptr;
    AppButton* _report = nullptr;
    AgentOutsideImage* _screenshot = nullptr;
    QScrollArea* _strip = nullptr;
    QList<AgentOutsideImage*> _thumbnails;
    QWidget* _evidence = nullptr;
};

// "Filing reaches Ada, Ben", caption style, muted, 4 below what precedes it.
class FilingReachLine : public QWidget
{
    Q_OBJECT

public:
    explicit FilingReachLine(const QStringList& names, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* _label;
};

// The preview of a draft change to a task or a document; a tap opens the draft.
class DraftFilingPreviewView : public QWidget
{
    Q_OBJECT

public:
    struct Context
    {
        // The current title of a task in the task store; none when missing.
        std::function<std::optional<QString>(const QString& taskId)> taskTitle;
        std::function<void(const QString& draftId, const QString& entityId)> openEntityDraft;
    };

    DraftFilingPreviewView(DraftFilingPreview preview, Context context, QWidget* parent = nullptr);

    QString headerText() const;
    // "Label  value" or "Label\nvalue" per change.
    QStringList changeTexts() const;
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DraftFilingPreview _preview;
    Context _context;
    QLabel* _header = nullptr;
    QStringList _changes;
};

} // namespace tolvik
