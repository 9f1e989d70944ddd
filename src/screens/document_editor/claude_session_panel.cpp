#include "screens/document_editor/claude_session_panel.h"

#include "core/features/app_feature.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/documents/documents_state.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/documents/document_discussion.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kClaudeSessionGlyph = 0xE181;  // terminal-square
constexpr char32_t kClaudeTurnsGlyph = 0xE116;    // message-circle
constexpr char32_t kClaudeDownloadGlyph = 0xE0B2; // download

const char* const kClaudeOpenFailed = "Couldn't open the session. Check your connection.";
const char* const kClaudeDownloadFailed = "Couldn't download the raw transcript.";
const char* const kClaudeCutShort = ". The session outgrew what is kept, so the file ends early.";

const QLoggingCategory& sessionPanelLog()
{
    return logCategory("documents.session");
}

class ClaudeSessionGlyph final : public QWidget
{
public:
    explicit ClaudeSessionGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), kClaudeSessionGlyph, 16, currentTokens().colors.mePrimary);
    }
};

void claudeSessionNotify(QWidget* context, const QString& text, SnackBarTone tone)
{
    SnackBarHost* host = SnackBarHost::forWidget(context);
    if (!host)
        return;
    host->dismissCurrent();
    SnackBarRequest request;
    request.text = text;
    request.tone = tone;
    request.durationMs = 4000;
    host->show(std::move(request));
}

bool isClaudeSessionDocument(const Document& document)
{
    return document.isClaudeSession() || document.isClaudeSessionRaw();
}

} // namespace

QString claudeSessionHeading(const Document& document)
{
    if (document.isClaudeSessionRaw())
        return QStringLiteral("Raw session transcript");
    return document.sessionClient()
        + (document.isSessionToolLog() ? QStringLiteral(" \u00b7 tool calls") : QStringLiteral(" session"));
}

QString claudeSessionToolLogNote(const Document& document)
{
    return QStringLiteral("Tolvik sees only the tool calls ") + document.sessionClient()
        + QStringLiteral(" made, not its conversation.");
}

ClaudeSessionCalls ClaudeSessionCalls::forWindow(StateContainer& state)
{
    QPointer<StateContainer> guarded(&state);
    ClaudeSessionCalls calls;
    calls.openTurns = [guarded](QPointer<QWidget> context, QString documentId) -> QCoro::Task<void> {
        if (!guarded)
            co_return;
        QCoro::Task<void> opening = openDocumentDiscussionRoom(std::move(context), *guarded, std::move(documentId));
        co_await std::move(opening);
    };
    calls.downloadRawTranscript = [guarded](QString documentId) -> QCoro::Task<RawTranscript> {
        if (!guarded)
            throw std::runtime_error("the window closed");
        QCoro::Task<RawTranscript> reading =
            guarded->read(documentReadsProvider).rawTranscript(std::move(documentId));
        co_return co_await std::move(reading);
    };
    calls.save = [](const QByteArray& bytes, const QString& fileName) {
        return saveDownloadedFile(bytes, fileName);
    };
    calls.notify = claudeSessionNotify;
    return calls;
}

ClaudeSessionPanel::ClaudeSessionPanel(StateContainer& state, Document document, QMargins insets,
                                       ClaudeSessionCalls calls, QWidget* parent)
    : QWidget(parent), _state(&state), _document(std::move(document)), _insets(insets), _calls(std::move(calls))
{
    setObjectName(QStringLiteral("claude-session-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!_calls.featureShown)
        listen(state.read(featurePolicyDecisionProvider(AppFeature::claudeSessions)), this,
               [this](const FeaturePolicyDecision&) { rebuild(); });
    rebuild();
}

ClaudeSessionPanel::ClaudeSessionPanel(StateContainer& state, Document document, QMargins insets, QWidget* parent)
    : ClaudeSessionPanel(state, std::move(document), insets, ClaudeSessionCalls::forWindow(state), parent)
{
}

ClaudeSessionPanel::~ClaudeSessionPanel() = default;

void ClaudeSessionPanel::setDocument(Document document)
{
    _document = std::move(document);
    rebuild();
}

QString ClaudeSessionPanel::headingText() const
{
    return _strip ? _heading : QString();
}

QString ClaudeSessionPanel::noteText() const
{
    return _strip ? _note : QString();
}

bool ClaudeSessionPanel::featureShown() const
{
    if (_calls.featureShown)
        return *_calls.featureShown;
    return _state && _state->read(featurePolicyDecisionProvider(AppFeature::claudeSessions)).state().available;
}

QSize ClaudeSessionPanel::sizeHint() const
{
    return _strip ? QWidget::sizeHint() : QSize(0, 0);
}

QSize ClaudeSessionPanel::minimumSizeHint() const
{
    return _strip ? QWidget::minimumSizeHint() : QSize(0, 0);
}

void ClaudeSessionPanel::rebuild()
{
    if (_strip) {
        _strip->hide();
        _strip->deleteLater();
        _strip = nullptr;
        _openTurns = nullptr;
        _download = nullptr;
    }
    _heading.clear();
    _note.clear();
    const bool shown = isClaudeSessionDocument(_document) && featureShown();
    setVisible(shown);
    if (!shown) {
        updateGeometry();
        return;
    }
    _heading = claudeSessionHeading(_document);
    _strip = new QWidget(this);
    auto* column = new QVBoxLayout(_strip);
    column->setContentsMargins(_insets);
    column->setSpacing(4);

    auto* row = new WrapRow(8, _strip);
    auto* heading = new QWidget(row);
    auto* headingLine = new QHBoxLayout(heading);
    headingLine->setContentsMargins(0, 0, 0, 0);
    headingLine->setSpacing(8);
    headingLine->addWidget(new ClaudeSessionGlyph(heading), 0, Qt::AlignVCenter);
    const TextStyle labelLarge = AppleTypography::bodyStyle().withWeight(500);
    auto* text = new ThemedLabel(_heading, [labelLarge] { return labelLarge.toFont(); },
                                 [] { return currentTokens().color(ColorRole::TextPrimary); }, heading);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("claude-session-heading"));
    headingLine->addWidget(text, 0, Qt::AlignVCenter);
    headingLine->addWidget(new AlphaTag(false, heading), 0, Qt::AlignVCenter);
    row->add(heading);

    QPointer<ClaudeSessionPanel> self(this);
    if (_document.isClaudeSession() && !_document.isSessionToolLog()) {
        _openTurns = new AppButton(QStringLiteral("Open turns"), row);
        _openTurns->setObjectName(QStringLiteral("claude-session-open-turns"));
        _openTurns->setVariant(AppButtonVariant::secondary);
        _openTurns->setSize(AppButtonSize::sm);
        _openTurns->setIcon(kClaudeTurnsGlyph);
        connect(_openTurns, &AppInteraction::tapped, this, &ClaudeSessionPanel::openTurns);
        row->add(_openTurns);
    }
    if (_document.hasRawTranscript()) {
        _download = new AppButton(QStringLiteral("Raw transcript"), row);
        _download->setObjectName(QStringLiteral("claude-session-raw-transcript"));
        _download->setVariant(AppButtonVariant::outline);
        _download->setSize(AppButtonSize::sm);
        _download->setIcon(kClaudeDownloadGlyph);
        connect(_download, &AppInteraction::tapped, this, &ClaudeSessionPanel::downloadTranscript);
        row->add(_download);
    }
    row->fillWidth(480);
    column->addWidget(row);
    if (_document.isClaudeSession() && _document.isSessionToolLog()) {
        _note = claudeSessionToolLogNote(_document);
        const TextStyle caption = AppleTypography::captionStyle();
        auto* note = new ThemedLabel(_note, [caption] { return caption.toFont(); },
                                     [] { return currentTokens().ink(40); }, _strip);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("claude-session-note"));
        column->addWidget(note);
    }
    layout()->addWidget(_strip);
    refreshBusy();
    updateGeometry();
}

void ClaudeSessionPanel::refreshBusy()
{
    if (_openTurns) {
        _openTurns->setLoading(_opening);
        _openTurns->setInteractionEnabled(!_opening);
    }
    if (_download) {
        _download->setLoading(_downloading);
        _download->setInteractionEnabled(!_downloading);
    }
}

void ClaudeSessionPanel::openTurns()
{
    if (_opening || !_calls.openTurns)
        return;
    _opening = true;
    refreshBusy();
    spawn(runOpen(QPointer<ClaudeSessionPanel>(this)), "open a session's turns");
}

void ClaudeSessionPanel::downloadTranscript()
{
    if (_downloading || !_calls.downloadRawTranscript)
        return;
    _downloading = true;
    refreshBusy();
    spawn(runDownload(QPointer<ClaudeSessionPanel>(this)), "save a raw transcript");
}

QCoro::Task<void> ClaudeSessionPanel::runOpen(QPointer<ClaudeSessionPanel> self)
{
    // The window's notices outlive the strip; the calls are copied for the same reason.
    const ClaudeSessionCalls calls = self->_calls;
    QPointer<QWidget> window(self->window());
    bool failed = false;
    try {
        QCoro::Task<void> opening = calls.openTurns(QPointer<QWidget>(self.data()), self->_document.id);
        co_await std::move(opening);
    } catch (...) {
        logCaughtFailure(sessionPanelLog(), "opening a session's turns");
        failed = true;
    }
    if (failed && calls.notify)
        calls.notify(self ? static_cast<QWidget*>(self) : window.data(), QString::fromLatin1(kClaudeOpenFailed),
                     SnackBarTone::failure);
    if (!self)
        co_return;
    self->_opening = false;
    self->refreshBusy();
}

QCoro::Task<void> ClaudeSessionPanel::runDownload(QPointer<ClaudeSessionPanel> self)
{
    const ClaudeSessionCalls calls = self->_calls;
    QPointer<QWidget> window(self->window());
    std::optional<QString> message;
    SnackBarTone tone = SnackBarTone::success;
    try {
        QCoro::Task<RawTranscript> reading = calls.downloadRawTranscript(self->_document.id);
        const RawTranscript transcript = co_await std::move(reading);
        const SavedFile saved = calls.save(transcript.bytes, transcript.fileName);
        if (saved.path) {
            message = QStringLiteral("Saved to ") + saved.location;
            if (transcript.truncated)
                *message += QString::fromLatin1(kClaudeCutShort);
        }
    } catch (...) {
        logCaughtFailure(sessionPanelLog(), "saving a raw transcript");
        message = QString::fromLatin1(kClaudeDownloadFailed);
        tone = SnackBarTone::failure;
    }
    QWidget* context = self ? static_cast<QWidget*>(self) : window.data();
    if (message && calls.notify && context)
        calls.notify(context, *message, tone);
    if (!self)
        co_return;
    self->_downloading = false;
    self->refreshBusy();
}

} // namespace tolvik
