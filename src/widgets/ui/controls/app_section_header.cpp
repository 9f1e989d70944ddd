#include "widgets/ui/controls/app_section_header.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace section_header_detail {

// One line of plain text, elided at the end, in a set font and colour.
class SectionHeaderText : public QWidget
{
public:
    QString text;
    QFont font;
    QColor color;
    bool tabular = false;

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font);
        return {int(std::ceil(textWidth())), int(std::ceil(fm.height()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    double digitCell() const
    {
        const QFontMetricsF fm(font);
        double cell = 0;
        for (char c = '0'; c <= '9'; ++c)
            cell = std::max(cell, fm.horizontalAdvance(QChar::fromLatin1(c)));
        return cell;
    }
    double textWidth() const
    {
        if (tabular)
            return digitCell() * text.size();
        return QFontMetricsF(font).horizontalAdvance(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(color);
        if (tabular) {
            // Every figure in a cell of the widest figure's width.
            const double cell = digitCell();
            for (int i = 0; i < text.size(); ++i)
                painter.drawText(QRectF(i * cell, 0, cell, height()), Qt::AlignCenter, text.mid(i, 1));
            return;
        }
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
};

} // namespace section_header_detail


struct AppSectionHeader::Parts
{
    QHBoxLayout* row = nullptr;
    QHBoxLayout* actions = nullptr;
    section_header_detail::SectionHeaderText* title = nullptr;
    section_header_detail::SectionHeaderText* count = nullptr;
    QWidget* tag = nullptr;
    std::optional<int> countValue;
};

AppSectionHeader::AppSectionHeader(const QString& title, QWidget* parent) : QWidget(parent), _parts(new Parts)
{
    setObjectName(QStringLiteral("app-section-header"));
    setMinimumHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 20, 0, 4);
    row->setSpacing(0);
    _parts->row = row;
    _parts->title = new section_header_detail::SectionHeaderText;
    _parts->title->setObjectName(QStringLiteral("app-section-header-title"));
    _parts->title->setAccessibleName(title);
    _parts->title->text = title;
    _parts->title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(_parts->title, 0, Qt::AlignVCenter);
    _parts->count = new section_header_detail::SectionHeaderText;
    _parts->count->setObjectName(QStringLiteral("app-section-header-count"));
    _parts->count->tabular = true;
    _parts->count->hide();
    row->addSpacing(0);
    row->addWidget(_parts->count, 0, Qt::AlignVCenter);
    row->addStretch(1);
    _parts->actions = new QHBoxLayout;
    _parts->actions->setSpacing(4);
    row->addLayout(_parts->actions);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { restyle(); });
    restyle();
}

AppSectionHeader::~AppSectionHeader()
{
    delete _parts;
}

void AppSectionHeader::restyle()
{
    const AppTokens& tokens = currentTokens();
    _parts->title->font = AppleTypography::role(500, 12).toFont();
    _parts->title->color = tokens.ink(50);
    _parts->count->font = AppleTypography::captionStyle().toFont();
    _parts->count->color = tokens.ink(30);
    _parts->title->updateGeometry();
    _parts->count->updateGeometry();
    update();
}

void AppSectionHeader::setTitle(const QString& title)
{
    _parts->title->text = title;
    _parts->title->setAccessibleName(title);
    _parts->title->updateGeometry();
    _parts->title->update();
}

QString AppSectionHeader::title() const
{
    return _parts->title->text;
}

void AppSectionHeader::setCount(std::optional<int> count)
{
    _parts->countValue = count;
    const bool shown = count && *count >= 1;
    _parts->count->text = shown ? QString::number(*count) : QString();
    _parts->count->setVisible(shown);
    _parts->count->setContentsMargins(0, 0, 0, 0);
    // 6 of space before the number.
    if (auto* spacer = _parts->row->itemAt(1)->spacerItem())
        spacer->changeSize(shown ? 6 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _parts->row->invalidate();
}

bool AppSectionHeader::countShown() const
{
    return !_parts->count->isHidden();
}

QString AppSectionHeader::countText() const
{
    return _parts->count->text;
}

void AppSectionHeader::setTag(QWidget* tag)
{
    delete _parts->tag;
    _parts->tag = tag;
    if (!tag)
        return;
    // After the title and count: index 3 is the stretch.
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(6, 0, 0, 0);
    l->addWidget(tag);
    _parts->row->insertWidget(3, box, 0, Qt::AlignVCenter);
    _parts->tag = box;
}

void AppSectionHeader::addAction(QWidget* action)
{
    _parts->actions->addWidget(action, 0, Qt::AlignVCenter);
}

QWidget* AppSectionHeader::titleWidget() const
{
    return _parts->title;
}

QWidget* AppSectionHeader::countWidget() const
{
    return _parts->count;
}

} // namespace tolvik
