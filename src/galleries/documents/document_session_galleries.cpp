#include "galleries/documents/document_session_galleries.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/documents/detected_task.h"
#include "models/documents/document.h"
#include "providers/state/state_container.h"
#include "screens/document_editor/claude_session_panel.h"
#include "utils/json/json.h"
#include "widgets/documents/task_detection_dialog.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/text/themed_label.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QList<DetectedTask> taskDetectionGalleryTasks()
{
    DetectedTask full;
    full.title = QStringLiteral("Write the launch notes");
    full.description = QStringLiteral("One page for the release mail: what changed, who it helps and what to try first.");
    full.priority = QStringLiteral("high");
    full.dueDate = QDate(2026, 5, 12);
    full.subtasks = QList<DetectedSubtask>{{QStringLiteral("Collect the changes"), {}},
                                           {QStringLiteral("Ask Ada to sign off"), {}}};
    DetectedTask low;
    low.title = QStringLiteral("Tidy the regions list");
    low.priority = QStringLiteral("low");
    low.dueDate = QDate(2026, 5, 20);
    DetectedTask plain;
    plain.title = QStringLiteral("Book the review meeting");
    plain.priority = QStringLiteral("medium");
    return {full, low, plain};
}

ThemedLabel* sessionGalleryHeading(const QString& text, QWidget* parent)
{
    const TextStyle style = AppleTypography::captionStyle().withWeight(600);
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); },
                                  [] { return currentTokens().color(ColorRole::TextSecondary); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(24, 20, 24, 4);
    return label;
}

Document sessionGalleryDocument(const char* id, Json metadata)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QStringLiteral("Session: move the editor onto the desktop");
    document.metadata = std::move(metadata);
    return document;
}

// Nothing leaves the gallery: the actions answer at once and say nothing.
ClaudeSessionCalls sessionGalleryCalls()
{
    ClaudeSessionCalls calls;
    calls.featureShown = true;
    calls.openTurns = [](QPointer<QWidget>, QString) -> QCoro::Task<void> { co_return; };
    calls.downloadRawTranscript = [](QString) -> QCoro::Task<RawTranscript> { co_return RawTranscript{}; };
    calls.save = [](const QByteArray&, const QString&) { return SavedFile{}; };
    calls.notify = [](QWidget*, const QString&, SnackBarTone) {};
    return calls;
}

} // namespace

TaskDetectionGallery::TaskDetectionGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-detection-gallery"));
    resize(900, 720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 32, 40, 32);
    column->addWidget(makeTaskDetectionPanel(taskDetectionGalleryTasks(), QStringLiteral("Launch plan"), {}), 0,
                      Qt::AlignCenter);
}

void TaskDetectionGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

struct ClaudeSessionPanelGallery::Fixture
{
    StateContainer state;
};

ClaudeSessionPanelGallery::ClaudeSessionPanelGallery(QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("claude-session-panel-gallery"));
    resize(720, 340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    const struct
    {
        const char* heading;
        const char* id;
        Json metadata;
    } kinds[] = {
        {"Summary", "session-summary",
         Json{{"kind", "claude_session"}, {"raw_transcript", {{"document_id", "session-raw"}}}}},
        {"Tool-call log", "session-tools",
         Json{{"kind", "claude_session"},
              {"session", {{"client", "Codex"}, {"capture", "tool_log"}}},
              {"raw_transcript", {{"document_id", "session-raw"}}}}},
        {"Raw transcript", "session-raw", Json{{"kind", "claude_session_raw"}}},
    };
    for (const auto& kind : kinds) {
        column->addWidget(sessionGalleryHeading(QString::fromLatin1(kind.heading), this));
        column->addWidget(new ClaudeSessionPanel(_fixture->state, sessionGalleryDocument(kind.id, kind.metadata),
                                                 QMargins(24, 8, 24, 8), sessionGalleryCalls(), this));
    }
    column->addStretch(1);
}

ClaudeSessionPanelGallery::~ClaudeSessionPanelGallery()
{
    // The panels read the state until they go.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void ClaudeSessionPanelGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
