#include "widgets/chat/agents/agent_transcript.h"

#include "core/chat/hosted_tool_labels.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/agents/agent_block_parts.h"
#include "widgets/chat/agents/agent_delegation_block.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kTranscriptOpenGlyph = 0xE06D;   // chevron-down
constexpr char32_t kTranscriptClosedGlyph = 0xE06F; // chevron-right
constexpr char32_t kTranscriptErrorGlyph = 0xE077;  // alert-circle
constexpr char32_t kTranscriptAgentGlyph = 0xE1BB;  // bot

QColor transcriptMuted()
{
    return withOpacity(currentTokens().colors.secondaryLabel, 0.7);
}

QFont transcriptCaptionFont(int weight = 400)
{
    return typeRole(currentTokens().typography, weight, 12).toFont();
}

QHBoxLayout* transcriptLine(QWidget* owner, int spacing = 6)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QVBoxLayout* transcriptColumn(QWidget* owner, int spacing)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

AppSpinner* transcriptSpinner()
{
    auto* ring = new AppSpinner(AppSpinnerSize::xs);
    ring->setFixedSize(12, 12);
    return ring;
}

// The word of a delegation's live status; any other status as it is.
QString transcriptStatusWord(const std::optional<QString>& status)
{
    if (!status)
        return QString();
    return agentDelegationPillText(status).value_or(*status);
}

} // namespace

TranscriptStepChevron::TranscriptStepChevron(bool open, bool shown, QWidget* parent)
    : QWidget(parent), _open(open), _shown(shown)
{
    setFixedSize(12, 12);
    if (_shown) {
        _glyph = new GlyphLabel(_open ? kTranscriptOpenGlyph : kTranscriptClosedGlyph, 12, [] { return transcriptMuted(); }, this);
        _glyph->setBoxSize(QSize(12, 12));
    }
}

void TranscriptStepChevron::setOpen(bool open)
{
    _open = open;
    if (_glyph)
        _glyph->setGlyph(_open ? kTranscriptOpenGlyph : kTranscriptClosedGlyph);
}

char32_t TranscriptStepChevron::glyph() const
{
    return _glyph ? _glyph->glyph() : 0;
}

TranscriptDelegationRow::TranscriptDelegationRow(const AgentStep& step, const QString& label,
                                                 const AgentTranscriptContext& context, QWidget* parent)
    : QWidget(parent)
    , _step(step)
    , _readsAnchor(step.messageId.has_value() && context.roomId.has_value() && static_cast<bool>(context.roomMessages))
    , _openThread(context.openThread)
{
    setObjectName(QStringLiteral("transcript-delegation"));
    auto* outer = transcriptColumn(this, 0);
    _line = new Pressable;
    _line->setObjectName(QStringLiteral("transcript-delegation-line"));
    auto* content = new QWidget;
    auto* row = transcriptLine(content);
    const QColor muted = transcriptMuted();
    auto* icon = new GlyphLabel(kTranscriptAgentGlyph, 12, [] { return transcriptMuted(); });
    icon->setBoxSize(QSize(12, 12));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    _label = new AgentElidedLabel(label, transcriptCaptionFont(), muted);
    _label->setObjectName(QStringLiteral("transcript-delegation-label"));
    row->addWidget(_label, 1);
    _status = new QLabel;
    _status->setObjectName(QStringLiteral("transcript-delegation-status"));
    _status->setTextFormat(Qt::PlainText);
    _status->setFont(transcriptCaptionFont(600));
    QPalette palette = _status->palette();
    palette.setColor(QPalette::WindowText, muted);
    _status->setPalette(palette);
    row->addWidget(_status, 0, Qt::AlignVCenter);
    _line->setContent(content);
    _line->setMinimumWidth(1);
    _line->setInteractionEnabled(false);
    connect(_line, &Pressable::tapped, this, [this] {
        if (_room && _openThread)
            _openThread(*_room);
    });
    outer->addWidget(_line);
    setRoomMessages(_readsAnchor ? context.roomMessages() : QList<ChatMessage>());
    if (context.watchThreadRoom && step.threadRoomId)
        context.watchThreadRoom(*step.threadRoomId, this,
                                [this](const std::optional<ChatRoom>& room) { setThreadRoom(room); });
}

void TranscriptDelegationRow::setRoomMessages(const QList<ChatMessage>& messages)
{
    const ChatMessage* anchor = _readsAnchor ? agentStepAnchor(_step, messages) : nullptr;
    const QString word = transcriptStatusWord(agentStepLiveStatus(_step, anchor));
    _status->setText(word);
    _status->setVisible(!word.isEmpty());
}

void TranscriptDelegationRow::setThreadRoom(const std::optional<ChatRoom>& room)
{
    _room = room && _step.threadRoomId && room->id == *_step.threadRoomId ? room : std::nullopt;
    _line->setInteractionEnabled(isClickable());
    _line->setCursor(isClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString TranscriptDelegationRow::label() const
{
    return _label->text();
}

QString TranscriptDelegationRow::statusText() const
{
    return _status->text();
}

bool TranscriptDelegationRow::isClickable() const
{
    return _room.has_value() && static_cast<bool>(_openThread);
}

TranscriptStepRow::TranscriptStepRow(const AgentStep& step, bool live, bool expanded, QWidget* parent)
    : QWidget(parent)
    , _step(step)
    , _error(step.status == QLatin1String("error") || step.kind == AgentStepKind::error)
    , _hasDetail(step.result && !step.result->isEmpty())
    , _expanded(expanded && _hasDetail && !_error)
{
    setObjectName(QStringLiteral("transcript-step"));
    const AppTokens& tokens = currentTokens();
    const QColor ink = _error ? tokens.color(ColorRole::Error) : transcriptMuted();
    auto* column = transcriptColumn(this, 2);
    _line = new Pressable;
    _line->setObjectName(QStringLiteral("transcript-step-line"));
    auto* content = new QWidget;
    auto* row = transcriptLine(content);
    _chevron = new TranscriptStepChevron(_expanded, _hasDetail && !_error);
    row->addWidget(_chevron, 0, Qt::AlignVCenter);
    const bool running = step.status == QLatin1String("running");
    if (live && running) {
        _spinner = transcriptSpinner();
        row->addWidget(_spinner, 0, Qt::AlignVCenter);
    }
    if (_error) {
        auto* mark = new GlyphLabel(kTranscriptErrorGlyph, 12, [] { return currentTokens().color(ColorRole::Error); });
        mark->setBoxSize(QSize(12, 12));
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    const QString shown = hostedToolLabel(step.label, !running).value_or(step.label);
    _label = new AgentElidedLabel(shown, transcriptCaptionFont(), ink);
    _label->setObjectName(QStringLiteral("transcript-step-label"));
    row->addWidget(_label, step.summary ? 0 : 1);
    if (step.summary) {
        auto* summary = new AgentElidedLabel(QStringLiteral("· ") + *step.summary, transcriptCaptionFont(),
                                             withOpacity(transcriptMuted(), 0.6));
        summary->setObjectName(QStringLiteral("transcript-step-summary"));
        row->addWidget(summary, 1);
    }
    _line->setContent(content);
    _line->setMinimumWidth(1);
    _line->setInteractionEnabled(_hasDetail && !_error);
    connect(_line, &Pressable::tapped, this, &TranscriptStepRow::toggle);
    column->addWidget(_line);

    if (_hasDetail && _error) {
        // Four lines at most, the rest cut.
        QLabel* detail = agentBlockText(*step.result, 12, ink);
        detail->setObjectName(QStringLiteral("transcript-step-error"));
        detail->setContentsMargins(18, 0, 0, 0);
        const int lineHeight = detail->fontMetrics().lineSpacing();
        detail->setMaximumHeight(lineHeight * 4);
        _detail = detail;
        column->addWidget(_detail);
    } else if (_hasDetail) {
        auto* frame = new QWidget;
        frame->setObjectName(QStringLiteral("transcript-step-detail"));
        frame->setAttribute(Qt::WA_StyledBackground, true);
        frame->setStyleSheet(QStringLiteral("#transcript-step-detail { border: 1px solid %1; border-radius: %2px; }")
                                 .arg(tokens.color(ColorRole::Border).name(QColor::HexArgb))
                                 .arg(tokens.radii.small));
        auto* inner = transcriptColumn(frame, 0);
        inner->setContentsMargins(8, 6, 8, 6);
        inner->addWidget(agentBlockText(*step.result, 10, transcriptMuted()));
        _detail = frame;
        _detail->setVisible(_expanded);
        column->addWidget(_detail);
    }
}

void TranscriptStepRow::toggle()
{
    if (!_hasDetail || _error)
        return;
    _expanded = !_expanded;
    _chevron->setOpen(_expanded);
    _detail->setVisible(_expanded);
    Q_EMIT expandedChanged(_expanded);
}

QString TranscriptStepRow::label() const
{
    return _label->text();
}

TranscriptStepRun::TranscriptStepRun(const QList<AgentStep>& steps, const AgentTranscriptContext& context,
                                     std::optional<bool> open, QWidget* parent)
    : QWidget(parent), _steps(steps), _context(context)
{
    setObjectName(QStringLiteral("transcript-run"));
    _readsAnchors = context.roomId && context.roomMessages
        && std::any_of(steps.begin(), steps.end(), [](const AgentStep& s) { return s.kind == AgentStepKind::delegation; });
    const QList<ChatMessage> messages = _readsAnchors ? context.roomMessages() : QList<ChatMessage>();
    _open = open.value_or(anyRunning(messages));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    auto* rule = new QWidget;
    rule->setObjectName(QStringLiteral("transcript-run-rule"));
    rule->setFixedWidth(1);
    rule->setAttribute(Qt::WA_StyledBackground, true);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(currentTokens().color(ColorRole::Border).name(QColor::HexArgb)));
    outer->addWidget(rule);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    outer->addLayout(column, 1);

    if (steps.size() > 1) {
        _header = new Pressable;
        _header->setObjectName(QStringLiteral("transcript-run-header"));
        auto* content = new QWidget;
        auto* row = transcriptLine(content);
        _chevron = new TranscriptStepChevron(_open, true);
        row->addWidget(_chevron, 0, Qt::AlignVCenter);
        _spinner = transcriptSpinner();
        row->addWidget(_spinner, 0, Qt::AlignVCenter);
        _headerLabel = agentBlockText(QStringLiteral("Ran ") + QString::number(steps.size()) + QStringLiteral(" steps"),
                                      12, transcriptMuted(), 400, false);
        _headerLabel->setObjectName(QStringLiteral("transcript-run-title"));
        row->addWidget(_headerLabel);
        row->addStretch(1);
        _header->setContent(content);
        connect(_header, &Pressable::tapped, this, [this] { setOpen(!_open); });
        // Held to the rule: folded, nothing else in the run is wide, and a header of its own
        // width would sit mid-row.
        column->addWidget(_header, 0, Qt::AlignLeft);
    }
    _rows = new QWidget;
    auto* rows = transcriptColumn(_rows, 2);
    for (const AgentStep& step : steps) {
        if (step.kind == AgentStepKind::delegation) {
            QString label = step.label;
            rows->addWidget(new TranscriptDelegationRow(step, label, context));
        } else {
            rows->addWidget(new TranscriptStepRow(step, context.live));
        }
    }
    column->addWidget(_rows);
    _rows->setVisible(!_header || _open);
    setRoomMessages(messages);
}

void TranscriptStepRun::setOpen(bool open)
{
    if (!_header || _open == open)
        return;
    _open = open;
    _chevron->setOpen(open);
    _rows->setVisible(open);
    Q_EMIT openChanged(open);
}

bool TranscriptStepRun::anyRunning(const QList<ChatMessage>& messages) const
{
    if (!_context.live)
        return false;
    return std::any_of(_steps.begin(), _steps.end(), [&messages](const AgentStep& step) {
        return agentStepIsRunning(step, agentStepAnchor(step, messages));
    });
}

bool TranscriptStepRun::spinnerShown() const
{
    return _spinner && !_spinner->isHidden();
}

void TranscriptStepRun::setRoomMessages(const QList<ChatMessage>& messages)
{
    if (_spinner)
        _spinner->setVisible(anyRunning(messages));
    for (TranscriptDelegationRow* row : delegationRows())
        row->setRoomMessages(messages);
}

QString TranscriptStepRun::headerText() const
{
    return _headerLabel ? _headerLabel->text() : QString();
}

QList<TranscriptStepRow*> TranscriptStepRun::stepRows() const
{
    return _rows->findChildren<TranscriptStepRow*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<TranscriptDelegationRow*> TranscriptStepRun::delegationRows() const
{
    return _rows->findChildren<TranscriptDelegationRow*>(QString(), Qt::FindDirectChildrenOnly);
}

AgentTranscript::AgentTranscript(const QList<AgentStep>& steps, const QString& text, AgentTranscriptContext context,
                                 QWidget* parent)
    : QWidget(parent), _context(std::move(context))
{
    setObjectName(QStringLiteral("agent-transcript"));
    // No top alignment: an aligned column keeps the height of its widest form and squeezes
    // prose that wraps at a narrower width onto the pieces under it.
    _column = transcriptColumn(this, 4);
    setSteps(steps, text);
}

void AgentTranscript::setSteps(const QList<AgentStep>& steps, const QString& text)
{
    QList<TranscriptItem> next = agentTranscriptItems(flattenAgentSteps(steps), text);
    if (next == _items && !_built.isEmpty())
        return;
    _items = std::move(next);
    rebuild();
}

void AgentTranscript::rebuild()
{
    for (const QPointer<QWidget>& old : std::as_const(_built)) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    _built.clear();
    int run = 0;
    for (const TranscriptItem& item : std::as_const(_items)) {
        QWidget* piece = nullptr;
        if (const auto* prose = std::get_if<TranscriptProse>(&item)) {
            // Plain text has no paragraph rules of its own: the blank lines around a piece go.
            piece = _context.prose ? _context.prose(prose->text)
                                   : plainTextLabel(prose->text.trimmed(), ColorRole::TextPrimary, 14);
        } else {
            const std::optional<bool> open = run < _openByRun.size() ? std::optional<bool>(_openByRun[run]) : std::nullopt;
            auto* steps = new TranscriptStepRun(std::get<TranscriptSteps>(item).steps, _context, open);
            if (run >= _openByRun.size())
                _openByRun.append(steps->isOpen());
            connect(steps, &TranscriptStepRun::openChanged, this, [this, run](bool now) {
                if (run < _openByRun.size())
                    _openByRun[run] = now;
            });
            piece = steps;
            ++run;
        }
        if (!piece)
            continue;
        piece->setParent(this);
        _column->addWidget(piece);
        piece->show(); // a piece made after the transcript was shown
        _built.append(piece);
    }
}

void AgentTranscript::refreshMessages()
{
    const QList<ChatMessage> messages = _context.roomMessages && _context.roomId ? _context.roomMessages()
                                                                                 : QList<ChatMessage>();
    for (TranscriptStepRun* run : runs()) {
        if (run->readsAnchors() || _context.live)
            run->setRoomMessages(messages);
    }
}

QList<TranscriptStepRun*> AgentTranscript::runs() const
{
    QList<TranscriptStepRun*> out;
    for (const QPointer<QWidget>& piece : _built) {
        if (auto* run = qobject_cast<TranscriptStepRun*>(piece.data()))
            out.append(run);
    }
    return out;
}

QString AgentTranscript::proseText() const
{
    QStringList pieces;
    for (const QPointer<QWidget>& piece : _built) {
        if (!piece || qobject_cast<TranscriptStepRun*>(piece.data()))
            continue;
        QString text = piece->accessibleName();
        if (text.isEmpty())
            if (auto* label = qobject_cast<QLabel*>(piece.data()))
                text = label->text();
        if (!text.isEmpty())
            pieces << text;
    }
    return pieces.join(QStringLiteral("\n"));
}

} // namespace tolvik
