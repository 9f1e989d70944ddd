#include "widgets/tasks/row/relation_chip.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr int kRelationChipMaxLabel = 160;

QFont relationChipFont()
{
    return AppleTypography::role(AppleTypography::medium(), AppFontSizes::caption()).toFont();
}

// The chip's label: one line, cut with an ellipsis, underlined while hot.
class RelationChipLabel final : public AppInteraction
{
public:
    RelationChipLabel(QString text, bool warn, QWidget* parent) : AppInteraction(parent), _text(std::move(text)), _warn(warn)
    {
        setToolTip(_text);
        setAccessibleName(_text);
    }

protected:
    QSize contentSize() const override
    {
        const QFontMetrics metrics(relationChipFont());
        return {std::min(metrics.horizontalAdvance(_text) + 1, kRelationChipMaxLabel), metrics.height() + 4};
    }

    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens tokens = currentTokens();
        QFont font = relationChipFont();
        font.setUnderline(state.hot());
        painter.setFont(font);
        painter.setPen(_warn ? tokens.colors.warning : tokens.ink(50));
        const QFontMetrics metrics(font);
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(_text, Qt::ElideRight, static_cast<int>(box.width())));
    }

private:
    QString _text;
    bool _warn;
};

} // namespace

RelationChip::RelationChip(const QString& label, bool removable, bool warn, QWidget* parent)
    : QWidget(parent), _label(label)
{
    setObjectName(QStringLiteral("relationChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, removable ? 4 : 8, 2);
    row->setSpacing(2);
    _labelControl = new RelationChipLabel(label, warn, this);
    _labelControl->setObjectName(QStringLiteral("relationChipLabel"));
    _labelControl->setTouchTarget(false);
    connect(_labelControl, &AppInteraction::tapped, this, &RelationChip::tapped);
    row->addWidget(_labelControl);
    if (removable) {
        _remove = new AppIconButton(glyphs::kX, QStringLiteral("Unlink ") + label, this);
        _remove->setObjectName(QStringLiteral("relationChipRemove"));
        _remove->setBoxSize(16);
        _remove->setIconSize(11);
        _remove->setIdleInk(25);
        _remove->setHoverInk(50);
        _remove->setShowTooltip(false);
        _remove->setTouchTarget(false);
        _remove->setAccessibleName(QStringLiteral("Unlink ") + label);
        connect(_remove, &AppInteraction::tapped, this, &RelationChip::removeRequested);
        row->addWidget(_remove);
    }
    repaintOnThemeChange(this);
    setFixedHeight(22);
}

void RelationChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, currentTokens().ink(5));
}

} // namespace tolvik
