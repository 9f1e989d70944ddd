#include "screens/settings/ai/ai_mode_section.h"

#include "core/formatting/ai_usage_text.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/ai_mode_notifier.h"
#include "widgets/library/library_chip.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {

namespace {

constexpr char32_t kAiModeTitleGlyph = 0xE3C6; // brain
const char* const kAiModeTiers[] = {"heavy", "moderate", "low"};

QFont aiModeSmallFont()
{
    return AppleTypography::captionStyle().toFont();
}

QColor aiModeMuted()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

ThemedLabel* aiModeLabel(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                         QWidget* parent)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A tier: label, the provider's model for it, description and price.
class AiModeTierCard final : public QWidget
{
public:
    AiModeTierCard(const QString& tier, const QString& model, const QString& price, bool selected, bool enabled,
                   std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _selected(selected), _enabled(enabled), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("aiModeTier-") + tier);
        setAttribute(Qt::WA_Hover);
        if (_enabled)
            setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(2);

        auto* head = new QHBoxLayout;
        head->setSpacing(5);
        if (selected) {
            auto* dot = new QWidget(this);
            dot->setObjectName(QStringLiteral("aiModeTierDot"));
            dot->setFixedSize(6, 6);
            _dot = dot;
            head->addWidget(dot, 0, Qt::AlignVCenter);
        }
        auto* label = aiModeLabel(
            aiModeTierLabel(tier),
            [selected] {
                return AppleTypography::role(selected ? AppleTypography::bold() : AppleTypography::medium(), 13)
                    .toFont();
            },
            [selected] {
                return selected ? currentTokens().color(ColorRole::Accent)
                                : currentTokens().color(ColorRole::TextPrimary);
            },
            this);
        label->setObjectName(QStringLiteral("aiModeTierLabel"));
        head->addWidget(label, 1);
        column->addLayout(head);

        _model = aiModeLabel(model, [] { return AppleTypography::role(AppleTypography::medium(), 12).toFont(); },
                             [] { return currentTokens().color(ColorRole::TextPrimary); }, this);
        _model->setObjectName(QStringLiteral("aiModeTierModel"));
        _model->setWordWrap(true);
        _model->setMaximumHeight(_model->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(_model);

        auto* description = aiModeLabel(aiModeTierDescription(tier),
                                        [] { return AppleTypography::role(AppleTypography::regular(), 10).toFont(); },
                                        aiModeMuted, this);
        description->setObjectName(QStringLiteral("aiModeTierDescription"));
        // The cards share a narrow row: their texts wrap rather than run past the card's edge.
        description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        description->setWordWrap(true);
        column->addWidget(description);
        if (!price.isEmpty()) {
            _price = aiModeLabel(price, aiModeSmallFont, aiModeMuted, this);
            _price->setObjectName(QStringLiteral("aiModeTierPrice"));
            _price->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            _price->setWordWrap(true);
            column->addWidget(_price);
        }
        column->addStretch(1);
    }

    QString modelText() const { return _model->text(); }
    QString priceText() const { return _price ? _price->text() : QString(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = tokens.color(ColorRole::Accent);
        painter.setBrush(_selected ? withOpacity(accent, 0.10) : tokens.ink(InkStep::ink03));
        painter.setPen(QPen(_selected ? accent : tokens.ink(InkStep::ink10), _selected ? 1.5 : 1));
        painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
        if (_dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            const QRect dot = _dot->geometry();
            painter.drawEllipse(QRectF(dot).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && _enabled && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    bool _selected;
    bool _enabled;
    std::function<void()> _onTap;
    QWidget* _dot = nullptr;
    ThemedLabel* _model = nullptr;
    ThemedLabel* _price = nullptr;
};

} // namespace

AiModeSection::AiModeSection(AiModeNotifier& notifier, QWidget* parent) : QWidget(parent), _notifier(&notifier)
{
    setObjectName(QStringLiteral("aiModeSection"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 12);
    root->setSpacing(6);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new GlyphLabel(kAiModeTitleGlyph, 15, [] { return currentTokens().color(ColorRole::Accent); },
                                    this));
    title->addWidget(aiModeLabel(QStringLiteral("AI Mode"),
                                 [] { return AppleTypography::role(AppleTypography::semibold(), 14).toFont(); },
                                 [] { return currentTokens().color(ColorRole::TextPrimary); }, this));
    title->addStretch(1);
    _ring = new AppSpinner(AppSpinnerSize::sm, this);
    _ring->setObjectName(QStringLiteral("aiModeSaving"));
    title->addWidget(_ring);
    root->addLayout(title);
    root->addWidget(aiModeLabel(QStringLiteral("Provider + tier Wendo uses everywhere."), aiModeSmallFont,
                                aiModeMuted, this));

    _body = new QVBoxLayout;
    _body->setContentsMargins(0, 4, 0, 0);
    root->addLayout(_body);
    root->addWidget(aiModeLabel(QStringLiteral("USD per 1M tokens · input · output"), aiModeSmallFont, aiModeMuted,
                                this));

    connect(&notifier, &StateNotifierBase::changed, this, [this] { render(); });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    render();
}

void AiModeSection::chooseProvider(const QString& provider)
{
    if (_notifier && !_notifier->state().saving)
        _notifier->setProvider(provider);
}

void AiModeSection::chooseTier(const QString& tier)
{
    if (_notifier && !_notifier->state().saving)
        _notifier->setMode(tier);
}

bool AiModeSection::showsSavingRing() const
{
    return _ring && !_ring->isHidden();
}

void AiModeSection::render()
{
    if (!_notifier || _notifier->isDisposed())
        return;
    const AiModeState state = _notifier->state();
    _ring->setVisible(state.saving);

    if (_choices) {
        // A tap inside the old controls may be what changed the state: let it finish.
        _choices->hide();
        _choices->setParent(nullptr);
        _choices->deleteLater();
    }
    _choices = new QWidget(this);
    auto* column = new QVBoxLayout(_choices);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    const auto fieldLabel = [this](const QString& text) {
        return aiModeLabel(text, [] { return AppleTypography::role(AppleTypography::semibold(), 12).toFont(); },
                           aiModeMuted, _choices);
    };
    column->addWidget(fieldLabel(QStringLiteral("Provider")));
    auto* chips = new WrapRow(6, _choices);
    chips->setObjectName(QStringLiteral("aiModeProviders"));
    for (const QString& provider : state.providers) {
        auto* chip = new LibraryChip(aiModeProviderLabel(provider), provider == state.provider);
        chip->setObjectName(QStringLiteral("aiModeProvider-") + provider);
        chip->setInteractionEnabled(!state.saving);
        connect(chip, &AppInteraction::tapped, this, [this, provider] { chooseProvider(provider); });
        chips->add(chip);
    }
    column->addWidget(chips);

    column->addWidget(fieldLabel(QStringLiteral("Tier")));
    auto* tiers = new QHBoxLayout;
    tiers->setSpacing(8);
    const QMap<QString, QString> models = state.modelsByProvider.value(state.provider);
    for (const char* tierName : kAiModeTiers) {
        const QString tier = QString::fromLatin1(tierName);
        const std::optional<QString> model =
            models.contains(tier) ? std::optional<QString>(models.value(tier)) : std::nullopt;
        QString price;
        if (model && state.pricing.contains(*model)) {
            const AiModelPrice p = state.pricing.value(*model);
            price = aiModePriceLine(p.input, p.output);
        }
        auto* card = new AiModeTierCard(tier, aiModeModelName(model), price, tier == state.mode, !state.saving,
                                        [this, tier] { chooseTier(tier); }, _choices);
        tiers->addWidget(card, 1);
    }
    column->addLayout(tiers);
    _body->addWidget(_choices);
}

void AiModeSection::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(tokens.color(ColorRole::Surface));
    painter.setPen(QPen(tokens.ink(InkStep::ink10), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

} // namespace tolvik
