#include "widgets/phone/go_to_sheet.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/logging/logging.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kGoToFeedbackGlyph = 0xE576;
constexpr char32_t kGoToSelectedGlyph = 0xE06C;

// The error-coloured count pill: radius 9, at least 20 by 18.
double goToPaintPill(QPainter& painter, double right, double centreY, const QString& text)
{
    const AppTokens& tokens = currentTokens();
    QFont font = AppleTypography::role(600, 10).toFont();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    const double w = std::max(20.0, textWidth + 12);
    const QRectF pill(right - w, centreY - 9, w, 18);
    QPainterPath path;
    path.addRoundedRect(pill, 9, 9);
    painter.fillPath(path, tokens.colors.destructive);
    painter.setFont(font);
    painter.setPen(AppleColors::onAccent(tokens.colors.destructive));
    painter.drawText(pill, Qt::AlignCenter, text);
    return w;
}

QFrame* goToDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("go-to-divider"));
    line->setStyleSheet(QStringLiteral("background: %1;").arg(currentTokens().colors.separator.name(QColor::HexArgb)));
    return line;
}

} // namespace

GoToRow::GoToRow(char32_t icon, const QString& label, bool alpha, int badgeCount, QWidget* parent)
    : AppInteraction(parent), _icon(icon), _label(label), _alpha(alpha), _badgeCount(badgeCount)
{
    setAccessibleName(label);
    setFillWidth(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize GoToRow::contentSize() const
{
    const QFontMetricsF metrics(AppleTypography::bodyStyle().withWeight(500).toFont());
    return QSize(int(16 + 20 + 12 + metrics.horizontalAdvance(_label) + 60), 44);
}

void GoToRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    if (state.hot()) {
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter.fillPath(path, tokens.ink(5));
    }
    const QRectF iconBox(box.left() + 12, box.center().y() - 10, 20, 20);
    paintAppGlyph(painter, iconBox, _icon, 20, tokens.colors.secondaryLabel);
    double right = box.right() - 12;
    const QString pill = pillText();
    if (!pill.isEmpty())
        right -= goToPaintPill(painter, right, box.center().y(), pill) + 8;
    const QFont font = AppleTypography::bodyStyle().withWeight(500).toFont();
    const QFontMetricsF metrics(font);
    double x = iconBox.right() + 12;
    const double maxText = std::max(0.0, right - x - (_alpha ? 24 : 0));
    const QString text = metrics.elidedText(_label, Qt::ElideRight, maxText);
    painter.setFont(font);
    painter.setPen(tokens.colors.label);
    painter.drawText(QRectF(x, box.top(), maxText, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (_alpha) {
        // The compact alpha mark.
        x += metrics.horizontalAdvance(text) + 6;
        const QRectF tag(x, box.center().y() - 8, 16, 16);
        QPainterPath path;
        path.addRoundedRect(tag, 4, 4);
        painter.fillPath(path, withOpacity(tokens.colors.accentPurple, 0.15));
        painter.setFont(AppleTypography::role(700, 10).toFont());
        painter.setPen(tokens.colors.accentPurple);
        painter.drawText(tag, Qt::AlignCenter, QStringLiteral("A"));
    }
}

WorkspaceRow::WorkspaceRow(WorkspaceRowData data, std::optional<QPixmap> avatar, QWidget* parent)
    : AppInteraction(parent), _data(std::move(data)), _avatar(std::move(avatar))
{
    setAccessibleName(_data.title);
    setFillWidth(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString WorkspaceRow::avatarKind() const
{
    if (_data.icon)
        return QStringLiteral("icon");
    if (!_data.avatarUrl.isEmpty() && _avatar && !_avatar->isNull())
        return QStringLiteral("image");
    return QStringLiteral("initial");
}

QSize WorkspaceRow::contentSize() const
{
    return QSize(240, _data.subtitle ? 48 : 44);
}

void WorkspaceRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const QColor primary = tokens.colors.mePrimary;
    if (_data.selected || state.hot()) {
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        // The primary container: a light tint of the primary colour, at 60 %.
        painter.fillPath(path, _data.selected ? withOpacity(primary, 0.6 * 0.25) : tokens.ink(5));
    }
    const QRectF avatar(box.left() + 10, box.center().y() - 14, 28, 28);
    QPainterPath avatarPath;
    avatarPath.addRoundedRect(avatar, 8, 8);
    const QString kind = avatarKind();
    if (kind == QLatin1String("icon")) {
        painter.fillPath(avatarPath, primary);
        paintAppGlyph(painter, avatar, _data.icon, 14, AppleColors::onAccent(primary));
    } else if (kind == QLatin1String("image")) {
        painter.save();
        painter.setClipPath(avatarPath);
        const QPixmap scaled = _avatar->scaled(avatar.size().toSize() * devicePixelRatioF(),
                                               Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawPixmap(avatar, scaled, QRectF(QPointF(0, 0), scaled.size()));
        painter.restore();
    } else {
        painter.fillPath(avatarPath, tokens.colors.surfaceHighest);
        painter.setFont(AppleTypography::role(600, 12).toFont());
        painter.setPen(tokens.colors.secondaryLabel);
        painter.drawText(avatar, Qt::AlignCenter, _data.initial.value_or(QStringLiteral("?")));
    }
    double right = box.right() - 10;
    if (_data.selected) {
        paintAppGlyph(painter, QRectF(right - 16, box.center().y() - 8, 16, 16), kGoToSelectedGlyph, 16, primary);
        right -= 16 + 8;
    }
    const QString pill = pillText();
    if (!pill.isEmpty())
        right -= goToPaintPill(painter, right, box.center().y(), pill) + 8;
    const double x = avatar.right() + 10;
    const double textWidth = std::max(0.0, right - x);
    QFont titleFont = AppleTypography::role(500, 14).toFont();
    const QFontMetricsF titleMetrics(titleFont);
    double titleTop = box.center().y() - titleMetrics.height() / 2;
    QFont subtitleFont = AppleTypography::role(400, 10).toFont();
    subtitleFont.setItalic(true);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    if (_data.subtitle)
        titleTop = box.center().y() - (titleMetrics.height() + subtitleMetrics.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(_data.selected ? primary : tokens.colors.label);
    painter.drawText(QRectF(x, titleTop, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(_data.title, Qt::ElideRight, textWidth));
    if (_data.subtitle) {
        painter.setFont(subtitleFont);
        painter.setPen(primary);
        painter.drawText(QRectF(x, titleTop + titleMetrics.height(), textWidth, subtitleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(*_data.subtitle, Qt::ElideRight, textWidth));
    }
}

MobileWorkspaceSwitcher::MobileWorkspaceSwitcher(PhoneWorkspaces workspaces, std::function<void()> onNavigate,
                                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mobile-workspace-switcher"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QLabel(QStringLiteral("Workspace"), this);
    caption->setTextFormat(Qt::PlainText);
    QFont captionFont = AppleTypography::role(600, 11).toFont();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    caption->setFont(captionFont);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, currentTokens().colors.secondaryLabel);
    caption->setPalette(palette);
    caption->setContentsMargins(12, 4, 12, 4);
    layout->addWidget(caption);
    auto shared = std::make_shared<PhoneWorkspaces>(std::move(workspaces));
    for (const WorkspaceRowData& data : workspaceRows(*shared)) {
        std::optional<QPixmap> avatar;
        if (!data.avatarUrl.isEmpty() && shared->avatarImage)
            avatar = shared->avatarImage(data.avatarUrl);
        auto* row = new WorkspaceRow(data, avatar, this);
        row->setObjectName(QStringLiteral("workspace-row-") + data.workspace);
        const QString id = data.workspace;
        connect(row, &AppInteraction::tapped, this, [shared, id, onNavigate] {
            // A failed switch is not this sheet's to tell.
            try {
                if (shared->switchWorkspace)
                    shared->switchWorkspace(id);
                if (shared->onWorkspaceChanged)
                    shared->onWorkspaceChanged();
            } catch (...) {
                logCaughtFailure(logCategory("workspace.switch"), "switching the workspace");
            }
            if (onNavigate)
                onNavigate();
        });
        layout->addWidget(row);
        _rows.append(row);
    }
}

MobileMoreSheetContent::MobileMoreSheetContent(PhoneNavigation navigation, PhoneWorkspaces workspaces,
                                               std::function<void()> close, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mobile-more-sheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(4);

    auto* heading = new QLabel(QStringLiteral("Go to"), body);
    heading->setObjectName(QStringLiteral("go-to-heading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppleTypography::headingLgStyle().toFont());
    heading->setAccessibleDescription(QStringLiteral("heading"));
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, currentTokens().colors.label);
    heading->setPalette(palette);
    layout->addWidget(heading);

    _switcher = new MobileWorkspaceSwitcher(std::move(workspaces), close, body);
    layout->addWidget(_switcher);
    layout->addWidget(goToDivider(body));

    auto nav = std::make_shared<PhoneNavigation>(std::move(navigation));
    auto addRow = [&](const PhoneNavItem& item) {
        auto* row = new GoToRow(item.icon, item.label, nav->alpha(item.featureId), nav->badge(item.featureId), body);
        row->setObjectName(QStringLiteral("go-to-row-") + item.featureId);
        connect(row, &AppInteraction::tapped, this, [nav, item, close] {
            if (close)
                close();
            if (nav->navigateToItem)
                nav->navigateToItem(item);
        });
        layout->addWidget(row);
        _sectionRows.append(row);
    };
    for (const PhoneNavItem& item : phoneOverflowItems(*nav))
        addRow(item);
    QList<PhoneNavItem> extras;
    for (const PhoneNavItem& item : mobileMoreExtras())
        if (nav->visible(item.featureId))
            extras.append(item);
    if (!extras.isEmpty()) {
        layout->addWidget(goToDivider(body));
        for (const PhoneNavItem& item : extras)
            addRow(item);
    }
    layout->addWidget(goToDivider(body));
    _feedback = new GoToRow(kGoToFeedbackGlyph, QStringLiteral("Send Feedback"), false, 0, body);
    _feedback->setObjectName(QStringLiteral("go-to-feedback"));
    connect(_feedback, &AppInteraction::tapped, this, [nav, close] {
        if (close)
            close();
        if (nav->openFeedback)
            nav->openFeedback(QStringLiteral("mobile_more"));
    });
    layout->addWidget(_feedback);
    layout->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
}

void MobileMoreSheetContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.modalBackground);
}

PanelRoute* openMobileMoreSheet(QWidget* context, PhoneNavigation navigation, PhoneWorkspaces workspaces)
{
    auto routeHolder = std::make_shared<QPointer<PanelRoute>>();
    auto* content = new MobileMoreSheetContent(std::move(navigation), std::move(workspaces), [routeHolder] {
        if (*routeHolder)
            (*routeHolder)->dismiss();
    });
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.sheetMaxFraction = 0.85;
    options.title = QStringLiteral("Go to");
    PanelRoute* route = PanelRoute::open(context, content, options);
    *routeHolder = route;
    return route;
}

QCoro::Task<void> showMobileMoreSheet(QWidget* context, PhoneNavigation navigation, PhoneWorkspaces workspaces)
{
    PanelRoute* route = openMobileMoreSheet(context, std::move(navigation), std::move(workspaces));
    if (!route)
        co_return;
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    co_await waiting;
}

} // namespace tolvik
