#include "widgets/drafts/entity_draft_banner.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agents/draft_filing_preview.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_chip.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// The lock of "Keep as draft", marking the draft.
constexpr char32_t kDraftBannerGlyph = 0xE10B;

class DraftBannerGlyph final : public QWidget
{
public:
    explicit DraftBannerGlyph(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), kDraftBannerGlyph, 13, currentTokens().color(ColorRole::TextSecondary));
    }
};

ThemedLabel* draftBannerLabel(TextStyle style, ColorRole role)
{
    auto* label = new ThemedLabel(QString(), [style] { return style.toFont(); },
                                  [role] { return currentTokens().color(role); });
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

AppButton* draftBannerButton(const QString& label, const char* name)
{
    auto* button = new AppButton(label);
    button->setObjectName(QString::fromLatin1(name));
    button->setVariant(AppButtonVariant::ghost);
    button->setSize(AppButtonSize::xs);
    return button;
}

QString draftBannerKind(const EntityDraftBannerInputs& inputs)
{
    return inputs.isTask ? QStringLiteral("task") : QStringLiteral("document");
}

} // namespace

QString draftRoomLabel(const std::optional<QString>& roomName)
{
    const QString name = roomName.value_or(QString()).trimmed();
    if (name.isEmpty())
        return QStringLiteral("this conversation");
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

QString entityDraftHeadline(const EntityDraftBannerInputs& inputs)
{
    const QString kind = draftBannerKind(inputs);
    if (inputs.showingLive)
        return QStringLiteral("Showing the live ") + kind + QStringLiteral(". A draft for ") + inputs.roomLabel
            + QStringLiteral(" is open.");
    return QStringLiteral("Draft for ") + inputs.roomLabel
        + QStringLiteral(". Not yet visible to everyone who can open this ") + kind + QLatin1Char('.');
}

std::optional<QString> entityDraftConflictLine(const EntityDraftBannerInputs& inputs)
{
    if (!inputs.conflictFields)
        return std::nullopt;
    const QString kind = draftBannerKind(inputs);
    if (inputs.conflictFields->isEmpty())
        return QStringLiteral("Changed since the draft. Compare it with the live ") + kind + QLatin1Char('.');
    QStringList labels;
    for (const QString& key : *inputs.conflictFields)
        labels.append(entityDraftFieldLabel(key));
    return QStringLiteral("Changed since the draft: ") + labels.join(QStringLiteral(", "))
        + QStringLiteral(" changed on both sides. Compare it with the live ") + kind + QLatin1Char('.');
}

EntityDraftBanner::EntityDraftBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("entity-draft-banner"));
    setAttribute(Qt::WA_StyledBackground, false);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 10, 16, 10);
    _column->setSpacing(6);

    _headRow = new QWidget(this);
    auto* head = new QHBoxLayout(_headRow);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    _glyph = new DraftBannerGlyph(_headRow);
    _glyph->setObjectName(QStringLiteral("entity-draft-glyph"));
    head->addWidget(_glyph, 0, Qt::AlignTop);
    _headline = draftBannerLabel(AppleTypography::bodySmStyle().withWeight(500), ColorRole::TextPrimary);
    _headline->setObjectName(QStringLiteral("entity-draft-headline"));
    head->addWidget(_headline, 1);
    head->addWidget(new AlphaTag(false, _headRow), 0, Qt::AlignVCenter);
    head->addStretch(1);
    _seeDraft = draftBannerButton(QStringLiteral("See draft"), "entity-draft-see-draft");
    head->addWidget(_seeDraft, 0, Qt::AlignVCenter);
    _column->addWidget(_headRow);

    _summary = draftBannerLabel(AppleTypography::captionStyle(), ColorRole::TextSecondary);
    _summary->setObjectName(QStringLiteral("entity-draft-summary"));
    _column->addWidget(_summary);
    _conflict = draftBannerLabel(AppleTypography::captionStyle(), ColorRole::Error);
    _conflict->setObjectName(QStringLiteral("entity-draft-conflict"));
    _column->addWidget(_conflict);
    _error = draftBannerLabel(AppleTypography::captionStyle(), ColorRole::Error);
    _error->setObjectName(QStringLiteral("entity-draft-error"));
    _column->addWidget(_error);

    _controls = new QWidget(this);
    _controlsRow = new QHBoxLayout(_controls);
    _controlsRow->setContentsMargins(0, 0, 0, 0);
    _controlsRow->setSpacing(8);
    _discard = draftBannerButton(QStringLiteral("Discard"), "entity-draft-discard");
    _live = draftBannerButton(QStringLiteral("See live"), "entity-draft-see-live");
    _controlsRow->addWidget(_discard);
    _controlsRow->addStretch(1);
    _controlsRow->addWidget(_live);
    _column->addWidget(_controls);

    connect(_discard, &AppInteraction::tapped, this, [this] {
        if (_inputs.canEdit && !_inputs.actionPending)
            Q_EMIT discardRequested();
    });
    connect(_live, &AppInteraction::tapped, this, [this] { Q_EMIT showLiveRequested(true); });
    connect(_seeDraft, &AppInteraction::tapped, this, [this] { Q_EMIT showLiveRequested(false); });
    rebuild();
}

void EntityDraftBanner::setInputs(const EntityDraftBannerInputs& inputs)
{
    if (inputs == _inputs && _toggle)
        return;
    const bool textsChanged = !_toggle || inputs.isTask != _inputs.isTask || inputs.roomLabel != _inputs.roomLabel;
    _inputs = inputs;
    if (textsChanged) {
        delete _toggle;
        _toggle = nullptr;
    }
    rebuild();
}

void EntityDraftBanner::rebuild()
{
    if (!_toggle) {
        VisibilityToggleTexts texts;
        texts.fileDescription = QStringLiteral("Everyone who can open the ") + draftBannerKind(_inputs)
            + QStringLiteral(" sees the change");
        texts.draftDescription = QStringLiteral("Only ") + _inputs.roomLabel + QStringLiteral(" sees it");
        _toggle = new VisibilityToggle(true, texts, _controls);
        _toggle->setObjectName(QStringLiteral("entity-draft-toggle"));
        _controlsRow->insertWidget(0, _toggle);
        connect(_toggle, &VisibilityToggle::draftChosen, this, [this](bool keepDraft) {
            if (!keepDraft && _inputs.canEdit && !_inputs.publishing)
                Q_EMIT fileRequested();
        });
    }
    setVisible(_inputs.hasDraft);
    if (!_inputs.hasDraft)
        return;
    const bool live = _inputs.showingLive;
    _headline->setText(entityDraftHeadline(_inputs));
    // No wider than its text, so the tag stays beside it; narrower, it wraps.
    _headline->setMaximumWidth(QFontMetrics(_headline->font()).horizontalAdvance(_headline->text()) + 4);
    _seeDraft->setVisible(live);
    _glyph->setVisible(!live);

    const QString summary = _inputs.summary.value_or(QString()).trimmed();
    _summary->setText(summary);
    _summary->setVisible(!live && !summary.isEmpty());
    const std::optional<QString> conflict = entityDraftConflictLine(_inputs);
    _conflict->setText(conflict.value_or(QString()));
    _conflict->setVisible(!live && conflict.has_value());
    QString error = _inputs.error.value_or(QString());
    if (error.isEmpty() && _inputs.unsent)
        error = QStringLiteral("Some edits were not saved. Filing sends them again.");
    _error->setText(error);
    _error->setVisible(!live && !error.isEmpty());

    _controls->setVisible(!live);
    _toggle->setEnabledFlag(_inputs.canEdit);
    _toggle->setBusy(_inputs.publishing);
    _discard->setInteractionEnabled(_inputs.canEdit && !_inputs.actionPending);
    _discard->setLoading(_inputs.discarding);
    _live->setInteractionEnabled(true);
    update();
}

QString EntityDraftBanner::headlineText() const
{
    return _headline->text();
}

QString EntityDraftBanner::summaryText() const
{
    return _summary->isVisibleTo(this) ? _summary->text() : QString();
}

QString EntityDraftBanner::conflictText() const
{
    return _conflict->isVisibleTo(this) ? _conflict->text() : QString();
}

QString EntityDraftBanner::errorText() const
{
    return _error->isVisibleTo(this) ? _error->text() : QString();
}

AppButton* EntityDraftBanner::liveButton() const
{
    return _inputs.showingLive ? _seeDraft : _live;
}

void EntityDraftBanner::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    const QColor base = tokens.color(ColorRole::RaisedSurface);
    painter.fillRect(rect(), mixColors(base, tokens.color(ColorRole::Accent), tokens.isDark() ? 0.10 : 0.06));
    painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens.color(ColorRole::Border));
}

} // namespace tolvik
