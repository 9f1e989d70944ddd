#include "widgets/layout/panel_chrome.h"

#include "core/layout/breakpoints.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/layout/window_corner.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvik {

QFont panelTitleFont()
{
    QFont font = currentTokens().bodyFont;
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor panelTitleColor()
{
    return AppleColors::getLabel(currentTokens().brightness);
}

QColor panelBandColor()
{
    return AppleColors::getSurfacePanel(currentTokens().brightness);
}

QColor roomHeaderColor()
{
    return currentTokens().color(ColorRole::Surface);
}

void paintPaneBorder(QPainter& painter, const QRect& rect, Qt::Edge edge)
{
    const QColor separator = AppleColors::getSeparator(currentTokens().brightness);
    // Unsmoothed at one device pixel a point and whole-pixel offsets, the line covers exactly
    // that row or column of pixels: filling it costs a fraction of stroking a long line.
    const QTransform& transform = painter.transform();
    const bool wholePixels = !rect.isEmpty() && !painter.testRenderHint(QPainter::Antialiasing) && painter.device()
        && painter.device()->devicePixelRatioF() == 1.0 && transform.type() <= QTransform::TxTranslate
        && transform.dx() == std::round(transform.dx()) && transform.dy() == std::round(transform.dy());
    if (wholePixels) {
        switch (edge) {
        case Qt::TopEdge: painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), separator); break;
        case Qt::BottomEdge: painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), separator); break;
        case Qt::LeftEdge: painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), separator); break;
        case Qt::RightEdge: painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), separator); break;
        }
        return;
    }
    painter.save();
    painter.setPen(QPen(separator, 1));
    switch (edge) {
    case Qt::TopEdge: painter.drawLine(rect.topLeft(), rect.topRight()); break;
    case Qt::BottomEdge: painter.drawLine(rect.bottomLeft(), rect.bottomRight()); break;
    case Qt::LeftEdge: painter.drawLine(rect.topLeft(), rect.bottomLeft()); break;
    case Qt::RightEdge: painter.drawLine(rect.topRight(), rect.bottomRight()); break;
    }
    painter.restore();
}

PanelHeader::PanelHeader(PanelHeaderConfig config, QWidget* parent) : QWidget(parent), _transparent(config.transparent)
{
    setObjectName(QStringLiteral("panelHeader"));
    setFixedHeight(kHeight);
    QWidget* row = config.customRow;
    if (!row) {
        row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (config.leading) {
            layout->addWidget(config.leading);
            layout->addSpacing(12);
        }
        auto* main = new QWidget;
        auto* mainLayout = new QHBoxLayout(main);
        mainLayout->setContentsMargins(0, 0, 0, 0);
        mainLayout->setSpacing(0);
        if (!config.title.isEmpty()) {
            auto* title = new QLabel(config.title);
            title->setObjectName(QStringLiteral("panelHeaderTitle"));
            title->setTextFormat(Qt::PlainText);
            title->setFont(panelTitleFont());
            // The title keeps its room before the actions' labels do (a short one whole, a long
            // one its first words); the actions give way down to their glyphs.
            const int whole = int(std::ceil(QFontMetricsF(title->font()).horizontalAdvance(config.title))) + 1;
            title->setMinimumWidth(std::min(whole, kTitleKeptWidth));
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            title->setAccessibleDescription(QStringLiteral("heading"));
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, panelTitleColor());
            title->setPalette(palette);
            mainLayout->addWidget(title, 1);
            if (config.afterTitle)
                mainLayout->addSpacing(12);
        }
        if (config.afterTitle)
            mainLayout->addWidget(config.afterTitle);
        if (config.title.isEmpty())
            mainLayout->addStretch(1);
        layout->addWidget(main, 1);
        for (int i = 0; i < config.actions.size(); ++i) {
            if (i > 0)
                layout->addSpacing(4);
            layout->addWidget(config.actions[i]);
        }
    }
    _clearance = new WindowCornerClearance(row, 16);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, config.transparent ? 0 : 1);
    outer->addWidget(_clearance);
}

void PanelHeader::paintEvent(QPaintEvent*)
{
    if (_transparent)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), panelBandColor());
    paintPaneBorder(painter, rect(), Qt::BottomEdge);
}

PanelSubBar::PanelSubBar(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panelSubBar"));
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 1);
    if (child)
        layout->addWidget(child, 1, Qt::AlignVCenter);
}

void PanelSubBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), panelBandColor());
    paintPaneBorder(painter, rect(), Qt::BottomEdge);
}

PanelBackButton::PanelBackButton(const QString& label, QWidget* parent)
    : ShellIconButton(ShellGlyph::back, label, parent)
{
    setObjectName(QStringLiteral("panelBackButton"));
}

PanelCloseButton::PanelCloseButton(const QString& label, QWidget* parent)
    : ShellIconButton(ShellGlyph::close, label, parent)
{
    setObjectName(QStringLiteral("panelCloseButton"));
}

PanelCaption::PanelCaption(const QString& text, QWidget* parent) : QWidget(parent), _text(text)
{
    setObjectName(QStringLiteral("panelCaption"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool PanelCaption::shown() const
{
    return showsPanelCaption(window()->width());
}

QSize PanelCaption::sizeHint() const
{
    if (!shown())
        return {0, 0};
    const QFont font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    return {12 + QFontMetrics(font).horizontalAdvance(_text), QFontMetrics(font).height()};
}

QSize PanelCaption::minimumSizeHint() const
{
    return {0, 0};
}

void PanelCaption::paintEvent(QPaintEvent*)
{
    if (!shown())
        return;
    QPainter painter(this);
    const QFont font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    painter.setFont(font);
    painter.setPen(currentTokens().ink(40));
    const QRect box = rect().adjusted(12, 0, 0, 0);
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(_text, Qt::ElideRight, box.width()));
}

} // namespace tolvik
