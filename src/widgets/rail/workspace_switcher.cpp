#include "widgets/rail/workspace_switcher.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/logging/logging.h"
#include "widgets/layout/shell_glyphs.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

// A workspace's image is not fetched here (no image source yet): the initial
// tile shows, which is also the fallback of a failed load.
void paintWorkspaceTile(QPainter& painter, const QRectF& box, const QString& name)
{
    const AppTokens& tokens = currentTokens();
    const double r = 0.28 * box.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.colors.surfaceHighest);
    painter.drawRoundedRect(box, r, r);
    QFont font = tokens.bodyFont;
    font.setPixelSize(std::max(6, int(0.43 * box.width())));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(tokens.colors.secondaryLabel);
    painter.drawText(box, Qt::AlignCenter, workspaceInitial(name));
}

void paintPersonalMark(QPainter& painter, const QRectF& box)
{
    const QColor accent = currentTokens().color(ColorRole::Accent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(box, 8, 8);
    const QRectF glyph(box.center().x() - 7, box.center().y() - 7, 14, 14);
    paintShellGlyph(painter, glyph, ShellGlyph::personal, AppleColors::onAccent(accent));
}

void paintServerDot(QPainter& painter, const QRectF& avatar, const QString& status)
{
    const AppTokens& tokens = currentTokens();
    const QRectF dot(avatar.right() - 8, avatar.bottom() - 8, 10, 10);
    painter.setPen(QPen(tokens.colors.popover, 1.5));
    painter.setBrush(serverStatusColor(status, tokens.brightness));
    painter.drawEllipse(dot);
}

} // namespace

SwitcherMenuRow::SwitcherMenuRow(SwitcherEntry entry, QWidget* parent) : AppInteraction(parent), _entry(std::move(entry))
{
    setObjectName(QStringLiteral("switcher_") + _entry.value);
    setAccessibleName(_entry.name);
    setFillWidth(true);
    setTouchTarget(false);
}

void SwitcherMenuRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.hot()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(5));
        painter.drawRoundedRect(box.adjusted(4, 2, -4, -2), tokens.radii.medium, tokens.radii.medium);
    }
    const QRectF mark(box.left() + 12, box.center().y() - 14, 28, 28);
    switch (_entry.kind) {
    case SwitcherEntryKind::personal:
        paintPersonalMark(painter, mark);
        break;
    case SwitcherEntryKind::team:
        paintWorkspaceTile(painter, mark, _entry.name);
        if (_entry.serverStatus)
            paintServerDot(painter, mark, *_entry.serverStatus);
        break;
    case SwitcherEntryKind::create: {
        const QRectF square(mark.center().x() - 10, mark.center().y() - 10, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(8));
        painter.drawRoundedRect(square, tokens.radii.medium, tokens.radii.medium);
        paintShellGlyph(painter, square.adjusted(4, 4, -4, -4), ShellGlyph::plus, AppleColors::getLabel(tokens.brightness));
        break;
    }
    case SwitcherEntryKind::divider:
        break;
    }
    double right = box.right() - 4;
    if (_entry.active) {
        paintShellGlyph(painter, QRectF(right - 16, box.center().y() - 8, 16, 16), ShellGlyph::check,
                        tokens.color(ColorRole::Accent));
        right -= 24;
    } else if (!_entry.unreadText.isEmpty()) {
        QFont pill = AppleTypography::role(AppleTypography::regular(), 10).toFont();
        pill.setWeight(QFont::DemiBold);
        const double w = QFontMetrics(pill).horizontalAdvance(_entry.unreadText) + 12;
        const QRectF pillBox(right - w, box.center().y() - 8, w, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.colors.destructive);
        painter.drawRoundedRect(pillBox, 8, 8);
        painter.setFont(pill);
        painter.setPen(QColor(Qt::white));
        painter.drawText(pillBox, Qt::AlignCenter, _entry.unreadText);
        right -= w + 8;
    }
    QFont nameFont = AppleTypography::role(AppleTypography::regular(), 13).toFont();
    nameFont.setWeight(QFont::Medium);
    const QRectF text(mark.right() + 10, box.top(), std::max(0.0, right - mark.right() - 10), box.height());
    painter.setFont(nameFont);
    painter.setPen(AppleColors::getLabel(tokens.brightness));
    if (_entry.subtitle.isEmpty()) {
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(nameFont).elidedText(_entry.name, Qt::ElideRight, int(text.width())));
        return;
    }
    painter.drawText(text.adjusted(0, 0, 0, -text.height() / 2 + 8), Qt::AlignBottom | Qt::AlignLeft,
                     QFontMetrics(nameFont).elidedText(_entry.name, Qt::ElideRight, int(text.width())));
    QFont sub = AppleTypography::role(AppleTypography::regular(), 10).toFont();
    sub.setItalic(true);
    painter.setFont(sub);
    painter.setPen(tokens.color(ColorRole::Accent));
    painter.drawText(text.adjusted(0, text.height() / 2 + 2, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                     QFontMetrics(sub).elidedText(_entry.subtitle, Qt::ElideRight, int(text.width())));
}

// A 16-point divider of the menu.
class SwitcherDivider final : public QWidget
{
public:
    SwitcherDivider()
    {
        setObjectName(QStringLiteral("switcher_divider"));
        setFixedHeight(16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(AppleColors::getSeparator(currentTokens().brightness), 1));
        painter.drawLine(QPointF(8, 8), QPointF(width() - 8, 8));
    }
};

class WorkspaceSwitcher::Trigger final : public AppInteraction
{
public:
    Trigger(WorkspaceSwitcher& owner) : _owner(owner)
    {
        setObjectName(QStringLiteral("workspaceSwitcherTrigger"));
        setFillWidth(true);
        setTouchTarget(false);
    }
    double reveal = 0;

protected:
    QSize contentSize() const override { return {36, 48}; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&) override
    {
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF button(box.left() + 6, box.top() + 4, box.width() - 12, 40);
        painter.setBrush(tokens.ink(5));
        painter.setPen(QPen(tokens.ink(10), 1));
        painter.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
        const SwitcherSnapshot s = _owner._source ? _owner._source->snapshot() : SwitcherSnapshot{};
        const QRectF mark(button.left() + 2, button.center().y() - 16, 32, 32);
        paintFocusRing(painter, button, tokens.radii.medium, tokens, focusProgress());
        if (s.activeId == QLatin1String("personal")) {
            paintPersonalMark(painter, mark);
        } else {
            for (const SwitcherTeam& team : s.teams) {
                if (team.id != s.activeId)
                    continue;
                paintWorkspaceTile(painter, mark, team.name);
                if (!team.serverUrl.isEmpty())
                    paintServerDot(painter, mark, team.serverStatus);
            }
        }
        if (reveal <= 0.1)
            return;
        painter.save();
        painter.setClipRect(button.adjusted(36, 0, 0, 0));
        painter.setOpacity(std::clamp(reveal, 0.0, 1.0));
        QFont font = tokens.bodyFont;
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(AppleColors::getLabel(tokens.brightness));
        const double left = button.left() + 36 + 10;
        const double width = std::min(152.0 - 8 - 10, button.right() - left) - 20;
        painter.drawText(QRectF(left, button.top(), width, button.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(switcherActiveName(s), Qt::ElideRight, int(width)));
        paintShellGlyph(painter, QRectF(left + width + 4, button.center().y() - 6, 12, 12), ShellGlyph::chevronsUpDown,
                        tokens.ink(50));
        painter.restore();
    }

private:
    WorkspaceSwitcher& _owner;
};

WorkspaceSwitcher::WorkspaceSwitcher(WorkspaceSwitcherSource* source, QWidget* parent)
    : QWidget(parent), _source(source)
{
    setObjectName(QStringLiteral("workspaceSwitcher"));
    AnchoredMenuOptions options;
    options.width = 240;
    options.inPlace = true;
    options.onOpenChanged = [this](bool open) { Q_EMIT menuOpenChanged(open); };
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) {
            _trigger = new Trigger(*this);
            connect(_trigger, &AppInteraction::tapped, this, [&controller] { controller.toggle(); });
            return _trigger;
        },
        [this](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            const SwitcherSnapshot s = _source ? _source->snapshot() : SwitcherSnapshot{};
            for (const SwitcherEntry& entry : switcherEntries(s)) {
                if (entry.kind == SwitcherEntryKind::divider) {
                    rows << new SwitcherDivider;
                    continue;
                }
                auto* row = new SwitcherMenuRow(entry);
                const QString value = entry.value;
                connect(row, &AppInteraction::tapped, this, [this, value, &controller] {
                    controller.close();
                    choose(value);
                });
                rows << row;
            }
            return rows;
        },
        options, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_menu);
    if (_source)
        connect(_source, &WorkspaceSwitcherSource::changed, this, [this] {
            if (_trigger)
                _trigger->update();
            if (_menu->isOpen())
                _menu->refresh();
        });
}

WorkspaceSwitcher::~WorkspaceSwitcher() = default;

void WorkspaceSwitcher::setReveal(double reveal)
{
    if (_trigger) {
        _trigger->reveal = reveal;
        _trigger->update();
    }
}

bool WorkspaceSwitcher::isMenuOpen() const
{
    return _menu->isOpen();
}

void WorkspaceSwitcher::openMenu()
{
    _menu->open();
}

void WorkspaceSwitcher::switchTo(const QString& id)
{
    if (!_source)
        return;
    _source->switchWorkspace(id);
    try {
        _source->onWorkspaceChanged();
    } catch (...) {
        // The switch itself stands.
        logCaughtFailure(logCategory("workspaces"), "telling of a workspace switch", QtDebugMsg);
    }
}

void WorkspaceSwitcher::choose(const QString& value)
{
    if (_menu->isOpen())
        _menu->close();
    if (!_source)
        return;
    if (value != QLatin1String(kCreateWorkspaceValue)) {
        switchTo(value);
        return;
    }
    QPointer<WorkspaceSwitcher> self(this);
    _source->createWorkspace([self](std::optional<QString> id) {
        if (!self || !id)
            return;
        if (self->_stillShown && !self->_stillShown())
            return;
        self->switchTo(*id);
    });
}

} // namespace tolvik
