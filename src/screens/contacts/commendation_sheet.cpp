#include "screens/contacts/commendation_sheet.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/contacts/commendation_providers.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kCommendationStarGlyph = 0xE176; // star

} // namespace

CommendationSheet::CommendationSheet(StateContainer& state, QString targetUserId, PanelRoute* route, QWidget* parent)
    : QWidget(parent), _state(state), _targetUserId(std::move(targetUserId)), _route(route)
{
    setObjectName(QStringLiteral("commendationSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* label = new ThemedLabel(
        QStringLiteral("Rating"),
        [] { return AppleTypography::role(AppleTypography::medium(), AppFontSizes::bodySm()).toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    column->addWidget(label);

    auto* starsRow = new QHBoxLayout;
    starsRow->setSpacing(4);
    for (int n = 1; n <= 5; ++n) {
        auto* star = new AppIconButton(kCommendationStarGlyph, QString::number(n) + (n == 1 ? QStringLiteral(" star")
                                                                                            : QStringLiteral(" stars")),
                                       this);
        star->setObjectName(QStringLiteral("commendationStar_") + QString::number(n));
        star->setBoxSize(40);
        star->setIconSize(32);
        star->setCursorOverride(Qt::PointingHandCursor);
        connect(star, &AppInteraction::tapped, this, [this, n] { setRating(n); });
        _stars.append(star);
        starsRow->addWidget(star);
    }
    starsRow->addStretch(1);
    column->addLayout(starsRow);

    _review = new AppInput(AppInputVariant::standard, 3, this);
    _review->setObjectName(QStringLiteral("commendationReview"));
    _review->setLabel(QStringLiteral("Review (optional)"));
    column->addWidget(_review);

    _submit = new AppButton(QStringLiteral("Submit Commendation"), this);
    _submit->setObjectName(QStringLiteral("commendationSubmit"));
    _submit->setVariant(AppButtonVariant::primary);
    _submit->setFullWidth(true);
    connect(_submit, &AppInteraction::tapped, this, [this] { spawn(submit(), "commendation submit"); });
    column->addWidget(_submit);
    refresh();
}

void CommendationSheet::setRating(int rating)
{
    if (rating < 1 || rating > 5 || _submitting)
        return;
    _rating = rating;
    refresh();
}

void CommendationSheet::refresh()
{
    const AppTokens& tokens = currentTokens();
    for (int i = 0; i < _stars.size(); ++i) {
        const QColor color = i < _rating ? tokens.colors.accentAmber : tokens.color(ColorRole::TextSecondary);
        _stars.at(i)->setIdleColor(color);
        _stars.at(i)->setHoverColor(color);
    }
    _submit->setLoading(_submitting);
    _submit->setInteractionEnabled(!_submitting && _rating > 0);
}

QCoro::Task<void> CommendationSheet::submit()
{
    if (_submitting || _rating == 0)
        co_return;
    QPointer<CommendationSheet> self(this);
    _submitting = true;
    refresh();
    const QString trimmed = _review->text().trimmed();
    const std::optional<QString> review = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(_route ? static_cast<QWidget*>(_route) : this);
    CommendationNotifier& writer = _state.read(commendationNotifierProvider);
    const std::optional<QString> failure = co_await writer.createCommendation(_rating, review, _targetUserId);
    if (!self)
        co_return;
    if (!failure) {
        if (self->_route)
            self->_route->close(true);
        if (snacks)
            snacks->show(SnackBarRequest{QStringLiteral("Commendation submitted"), {}, {}, 4000});
        co_return;
    }
    self->_submitting = false;
    self->refresh();
    if (snacks)
        snacks->show(SnackBarRequest{*failure, {}, {}, 4000});
}

QCoro::Task<void> CommendationSheet::show(QWidget* context, StateContainer& state, QString targetUserId)
{
    QPointer<StateContainer> container(&state);
    PanelBuilder builder = [container, targetUserId](PanelRoute& route) -> QWidget* {
        if (!container)
            return nullptr;
        auto* body = new CommendationSheet(*container, targetUserId, &route);
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Leave Commendation")), body, {},
                                        420, 0, false, true);
        panel->setObjectName(QStringLiteral("commendationPanel"));
        return panel;
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    co_await shown;
}

} // namespace tolvik
