#include "widgets/feature_layout/section_page_header.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>

#include <algorithm>

namespace tolvik {

namespace {
constexpr char32_t kSectionPageBackGlyph = 0xE048; // arrow left
}

SectionPageHeader::SectionPageHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("section-page-header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    _back = new AppButton;
    _back->setObjectName(QStringLiteral("section-page-back"));
    _back->setVariant(AppButtonVariant::ghost);
    _back->setSize(AppButtonSize::sm);
    _back->setIcon(kSectionPageBackGlyph);
    connect(_back, &AppInteraction::tapped, this, &SectionPageHeader::backRequested);
    row->addWidget(_back);
    _titleLabel = new QLabel;
    _titleLabel->setObjectName(QStringLiteral("section-page-title"));
    _titleLabel->setTextFormat(Qt::RichText);
    _titleLabel->setFont(AppleTypography::titleStyle().toFont());
    _titleLabel->setMinimumWidth(40);
    _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_titleLabel, 1);
    // The label also changes width when actions come and go with the header's own unchanged.
    _titleLabel->installEventFilter(this);
    _accessory = new QHBoxLayout;
    _accessory->setContentsMargins(0, 0, 0, 0);
    row->addLayout(_accessory);
    row->addStretch(0);
    _actions = new QHBoxLayout;
    _actions->setContentsMargins(0, 0, 0, 0);
    _actions->setSpacing(4);
    row->addLayout(_actions);
}

SectionPageHeader::~SectionPageHeader() = default;

void SectionPageHeader::setTitle(const QString& title, const QString& lead)
{
    _title = title;
    _lead = lead;
    refreshTitle();
}

void SectionPageHeader::setBackLabel(const QString& label)
{
    _back->setLabel(label);
}

void SectionPageHeader::setTitleAccessory(QWidget* accessory)
{
    while (QLayoutItem* item = _accessory->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (accessory)
        _accessory->addWidget(accessory);
}

void SectionPageHeader::addAction(QWidget* action)
{
    _actions->addWidget(action);
}

void SectionPageHeader::clearActions()
{
    while (QLayoutItem* item = _actions->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

int SectionPageHeader::actionsWidth() const
{
    int total = 0;
    int shown = 0;
    for (int i = 0; i < _actions->count(); ++i) {
        QWidget* action = _actions->itemAt(i)->widget();
        // Actions just added are not shown yet and count; those hidden on purpose do not.
        if (!action || (action->isHidden() && action->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            continue;
        total += action->sizeHint().expandedTo(action->minimumSize()).boundedTo(action->maximumSize()).width();
        ++shown;
    }
    return total + std::max(0, shown - 1) * _actions->spacing();
}

int SectionPageHeader::titleTextWidth() const
{
    return QFontMetrics(_titleLabel->font()).horizontalAdvance(_lead + _title) + 2;
}

void SectionPageHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshTitle();
}

bool SectionPageHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _titleLabel && event->type() == QEvent::Resize)
        refreshTitle();
    return QWidget::eventFilter(watched, event);
}

void SectionPageHeader::refreshTitle()
{
    // One line: the title is cut, the lead shows whole while it leaves the title half the room (or
    // all it needs), else not at all (the tooltip holds both): the two never run past the label,
    // and the title is never left a clipped sliver behind a cut lead.
    const QFontMetrics metrics(_titleLabel->font());
    const int room = std::max(40, _titleLabel->width());
    const int titleNeeds = std::min(metrics.horizontalAdvance(_title), room / 2);
    const QString lead = metrics.horizontalAdvance(_lead) + titleNeeds <= room ? _lead : QString();
    const QString title = metrics.elidedText(_title, Qt::ElideRight, room - metrics.horizontalAdvance(lead));
    const QString muted = currentTokens().ink(50).name();
    QString html;
    if (!lead.isEmpty())
        html = QStringLiteral("<span style=\"color:%1;font-weight:normal\">%2</span>").arg(muted, lead.toHtmlEscaped());
    html += title.toHtmlEscaped();
    _titleLabel->setText(html);
    _titleLabel->setToolTip(_lead + _title);
}

} // namespace tolvik
