#include "widgets/community/community_boost.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "utils/async/spawn.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kBoostChipHeight = 28;
constexpr double kBoostChipIcon = 14;

QFont communityBoostCountFont()
{
    return AppleTypography::role(500, 13).toFont();
}

} // namespace

QString communityBoostedText(qint64 amount)
{
    return QStringLiteral("Boosted with ") + QString::number(amount) + QStringLiteral(" Influence");
}

CommunityBoostPanel::CommunityBoostPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("community-boost-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* line = new ThemedLabel(
        QStringLiteral("Spend Influence to boost this post"), [] { return AppleTypography::bodyStyle().toFont(); },
        [] { return currentTokens().colors.label; }, this);
    line->setWordWrap(true);
    column->addWidget(line);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addStretch(1);
    _minus = new AppIconButton(communityglyphs::kMinus, QStringLiteral("Less"), this);
    _minus->setObjectName(QStringLiteral("community-boost-minus"));
    row->addWidget(_minus);
    auto* number = new ThemedLabel(
        QString::number(_amount), [] { return AppleTypography::headingLgStyle().withWeight(700).toFont(); },
        [] { return currentTokens().colors.label; }, this);
    number->setObjectName(QStringLiteral("community-boost-amount"));
    number->setAlignment(Qt::AlignCenter);
    number->setMinimumWidth(48);
    _number = number;
    row->addWidget(number);
    _plus = new AppIconButton(communityglyphs::kPlus, QStringLiteral("More"), this);
    _plus->setObjectName(QStringLiteral("community-boost-plus"));
    row->addWidget(_plus);
    row->addStretch(1);
    column->addLayout(row);

    auto* caption = new ThemedLabel(
        amountText(), [] { return AppleTypography::bodySmStyle().toFont(); },
        [] { return currentTokens().colors.secondaryLabel; }, this);
    caption->setAlignment(Qt::AlignCenter);
    _caption = caption;
    column->addWidget(caption);

    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    _cancel->setObjectName(QStringLiteral("community-boost-cancel"));
    _boost = new AppButton(QStringLiteral("Boost"));
    _boost->setObjectName(QStringLiteral("community-boost-confirm"));
    connect(_minus, &AppIconButton::tapped, this, [this] { setAmount(_amount - 1); });
    connect(_plus, &AppIconButton::tapped, this, [this] { setAmount(_amount + 1); });
    connect(_cancel, &AppButton::tapped, this, [this] { Q_EMIT cancelled(); });
    connect(_boost, &AppButton::tapped, this, [this] { Q_EMIT chosen(_amount); });
    setAmount(kMin);
}

QString CommunityBoostPanel::amountText() const
{
    return QString::number(_amount) + QStringLiteral(" Influence");
}

void CommunityBoostPanel::setAmount(int amount)
{
    _amount = std::clamp(amount, kMin, kMax);
    static_cast<ThemedLabel*>(_number)->setText(QString::number(_amount));
    static_cast<ThemedLabel*>(_caption)->setText(amountText());
    _minus->setInteractionEnabled(_amount >= 2);
    _plus->setInteractionEnabled(_amount <= 9);
}

QCoro::Task<void> promptCommunityBoost(QWidget* context, CommunityBoostAction onBoost,
                                       std::function<void(bool)> busyChanged)
{
    QPointer<QWidget> guard(context);
    PanelBuilder builder = [](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> routeGuard(&route);
        auto* body = new CommunityBoostPanel;
        QObject::connect(body, &CommunityBoostPanel::chosen, &route, [routeGuard](int amount) {
            if (routeGuard)
                routeGuard->close(std::any(amount));
        });
        QObject::connect(body, &CommunityBoostPanel::cancelled, &route, [routeGuard] {
            if (routeGuard)
                routeGuard->dismiss();
        });
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Boost Post")), body,
                                        {body->cancelButton(), body->boostButton()}, CommunityBoostPanel::kDialogWidth,
                                        0, false, true);
        panel->setObjectName(QStringLiteral("community-boost-sheet"));
        return panel;
    };
    const std::optional<int> amount = co_await showAdaptivePanel<int>(context, builder);
    if (!amount || !guard || !guard->isVisible())
        co_return;
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(guard));
    if (busyChanged)
        busyChanged(true);
    std::optional<QString> message = co_await onBoost(*amount);
    if (busyChanged)
        busyChanged(false);
    if (snacks)
        snacks->show({message.value_or(communityBoostedText(*amount))});
}

CommunityBoostButton::CommunityBoostButton(qint64 count, CommunityBoostAction onBoost, QWidget* parent)
    : QWidget(parent), _count(count), _onBoost(std::move(onBoost)), _spinner(std::make_unique<SpinnerRotation>(this))
{
    setObjectName(QStringLiteral("community-boost-button"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Boost post"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

CommunityBoostButton::~CommunityBoostButton() = default;

void CommunityBoostButton::setCount(qint64 count)
{
    if (count == _count)
        return;
    _count = count;
    updateGeometry();
    update();
}

QSize CommunityBoostButton::sizeHint() const
{
    const QFontMetrics metrics(communityBoostCountFont());
    const int text = metrics.horizontalAdvance(QString::number(_count)) + 4 + metrics.horizontalAdvance(QStringLiteral("Boost"));
    return {int(10 + kBoostChipIcon + 6 + text + 10), kBoostChipHeight};
}

void CommunityBoostButton::setBusy(bool busy)
{
    _busy = busy;
    if (busy)
        _spinner->start();
    else
        _spinner->stop();
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void CommunityBoostButton::press()
{
    if (_busy || !_onBoost)
        return;
    QPointer<CommunityBoostButton> self(this);
    spawn(promptCommunityBoost(this, _onBoost,
                               [self](bool busy) {
                                   if (self)
                                       self->setBusy(busy);
                               }),
          "community: boost");
}

void CommunityBoostButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(underMouse() && !_busy ? tokens.ink(10) : tokens.ink(5));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor ink = tokens.ink(70);
    const QRectF icon(10, (height() - kBoostChipIcon) / 2, kBoostChipIcon, kBoostChipIcon);
    if (_busy)
        paintAppGlyph(painter, icon, glyphs::kLoader, kBoostChipIcon, ink, _spinner->degrees());
    else
        paintAppGlyph(painter, icon, communityglyphs::kBoost, kBoostChipIcon, ink);
    const QFont font = communityBoostCountFont();
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(icon.right() + 6, 0, width() - icon.right() - 6, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(_count) + QStringLiteral(" Boost"));
}

void CommunityBoostButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void CommunityBoostButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CommunityBoostButton::enterEvent(QEnterEvent*)
{
    update();
}

void CommunityBoostButton::leaveEvent(QEvent*)
{
    update();
}

} // namespace tolvik
