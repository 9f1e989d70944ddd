#include "widgets/calendar/calendar_live_strip.h"

#include "core/theme/theme_controller.h"
#include "widgets/calendar/calendar_entry_paint.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr int kLiveStripRowHeight = 36;
constexpr int kLiveStripGap = 4;
constexpr int kLayerRowHeight = 36;
constexpr int kLayerTitleHeight = 28;

} // namespace

CalendarLiveStrip::CalendarLiveStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarLiveStrip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CalendarLiveStrip::setItems(const QList<CalendarItem>& items, const std::optional<QString>& captureTitle)
{
    QList<CalendarLiveRow> rows = liveStripRows(items, captureTitle);
    if (rows == _rows && !_buttons.isEmpty() == !rows.isEmpty())
        return;
    _rows = std::move(rows);
    for (AppButton* button : _buttons) {
        button->hide();
        button->deleteLater();
    }
    _buttons.clear();
    for (const CalendarLiveRow& row : _rows) {
        auto* button = new AppButton(row.item ? QStringLiteral("Open") : QStringLiteral("Stop"), this);
        button->setSize(AppButtonSize::xs);
        button->setVariant(row.item ? AppButtonVariant::primary : AppButtonVariant::outline);
        if (row.item) {
            const CalendarItem item = *row.item;
            connect(button, &AppButton::tapped, this, [this, item] { Q_EMIT openRequested(item); });
        } else {
            connect(button, &AppButton::tapped, this, &CalendarLiveStrip::stopRequested);
        }
        button->show();
        _buttons.append(button);
    }
    setFixedHeight(sizeHint().height());
    placeButtons();
    update();
}

QList<AppButton*> CalendarLiveStrip::buttons() const
{
    return _buttons;
}

QSize CalendarLiveStrip::sizeHint() const
{
    if (_rows.isEmpty())
        return {0, 0};
    const int rows = int(_rows.size());
    return {320, rows * kLiveStripRowHeight + (rows - 1) * kLiveStripGap + kLiveStripGap + 1};
}

void CalendarLiveStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void CalendarLiveStrip::placeButtons()
{
    for (int i = 0; i < _buttons.size(); ++i) {
        const QSize size = _buttons[i]->sizeHint();
        const int top = i * (kLiveStripRowHeight + kLiveStripGap) + (kLiveStripRowHeight - size.height()) / 2;
        _buttons[i]->setGeometry(width() - size.width() - 8, top, size.width(), size.height());
    }
}

void CalendarLiveStrip::paintEvent(QPaintEvent*)
{
    if (_rows.isEmpty())
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont label = calendarFont(12, QFont::DemiBold);
    const QFont text = calendarFont(12, QFont::Normal);
    for (int i = 0; i < _rows.size(); ++i) {
        const CalendarLiveRow& row = _rows[i];
        const QRectF band(0, i * (kLiveStripRowHeight + kLiveStripGap), width(), kLiveStripRowHeight);
        const QColor dot = row.recording ? tokens.colors.destructive : tokens.colors.success;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(dot, 0.1));
        painter.drawRoundedRect(band, tokens.radii.medium, tokens.radii.medium);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(10, band.center().y() - 3, 6, 6));
        const double labelWidth = QFontMetricsF(label).horizontalAdvance(row.label) + 2;
        paintCalendarLine(painter, QRectF(22, band.top(), labelWidth, band.height()), row.label, label,
                          tokens.color(ColorRole::TextPrimary));
        double x = 22 + labelWidth + 8;
        if (row.item) {
            paintEntryGlyph(painter, QRectF(x, band.center().y() - 7, 14, 14), *row.item, MeetingAppTileSize::inline_);
            x += 20;
        }
        const double buttonLeft = i < _buttons.size() ? _buttons[i]->x() - 8 : width() - 8;
        paintCalendarLine(painter, QRectF(x, band.top(), std::max(0.0, buttonLeft - x), band.height()), row.text, text,
                          tokens.color(ColorRole::TextSecondary));
    }
    painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens.color(ColorRole::Border));
}

CalendarLayerRow::CalendarLayerRow(CalendarLayer layer, QWidget* parent) : QAbstractButton(parent), _layer(layer)
{
    setObjectName(QStringLiteral("calendarLayer_") + calendarLayerKey(layer));
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    setText(calendarLayerLabel(layer));
    setAccessibleName(calendarLayerLabel(layer));
    setMinimumHeight(kLayerRowHeight);
    // A checkbox row paints no focus of its own.
    showKeyboardFocusRing(this, 6);
    // The row shows what it is given: a tap asks for the other value and puts the shown one back.
    connect(this, &QAbstractButton::clicked, this, [this](bool checked) {
        setChecked(!checked);
        Q_EMIT toggleRequested(_layer, checked);
    });
}

void CalendarLayerRow::setOn(bool on)
{
    setChecked(on);
    update();
}

void CalendarLayerRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(rect());
    const QColor hue = layerHue(tokens.brightness, _layer);
    const bool on = isChecked();
    const QRectF box(6, row.center().y() - 8, 16, 16);
    painter.setPen(QPen(hue, 1.5));
    painter.setBrush(on ? QBrush(hue) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    if (on)
        paintAppGlyph(painter, box, 57452, 12, tokens.color(ColorRole::OnAccent));
    const QRectF icon(30, row.center().y() - 8, 16, 16);
    if (_layer == CalendarLayer::meetings)
        paintMeetingAppTile(painter, icon, calendarAppName(CalendarApp::tolvik), MeetingAppTileSize::inline_);
    else
        paintAppGlyph(painter, icon, calendarLayerIcon(_layer), 14, hue);
    paintCalendarLine(painter, QRectF(54, 0, width() - 58, height()), calendarLayerLabel(_layer),
                      calendarFont(12, QFont::Normal), tokens.ink(InkStep::ink80));
}

CalendarLayerRows::CalendarLayerRows(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarLayerRows"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kLayerTitleHeight, 0, 0);
    column->setSpacing(0);
    for (const CalendarLayer layer : calendarLayers()) {
        auto* row = new CalendarLayerRow(layer, this);
        connect(row, &CalendarLayerRow::toggleRequested, this, &CalendarLayerRows::layerToggled);
        column->addWidget(row);
        _rows.append(row);
    }
    setLayers(layersFrom(Json::object()), false);
}

void CalendarLayerRows::setLayers(const QMap<CalendarLayer, bool>& layers, bool gamificationAvailable)
{
    _layers = layers;
    _gamification = gamificationAvailable;
    for (CalendarLayerRow* row : _rows) {
        const CalendarLayer layer = row->layer();
        row->setVisible(layer != CalendarLayer::tracked || _gamification);
        row->setOn(_layers.value(layer, layer != CalendarLayer::tracked) && row->isVisibleTo(this));
    }
}

QList<CalendarLayer> CalendarLayerRows::shownLayers() const
{
    QList<CalendarLayer> out;
    for (const CalendarLayer layer : calendarLayers())
        if (layer != CalendarLayer::tracked || _gamification)
            out.append(layer);
    return out;
}

QList<CalendarLayerRow*> CalendarLayerRows::rows() const
{
    QList<CalendarLayerRow*> out;
    for (CalendarLayerRow* row : _rows)
        if (row->layer() != CalendarLayer::tracked || _gamification)
            out.append(row);
    return out;
}

void CalendarLayerRows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCalendarLine(painter, QRectF(4, 0, width() - 8, kLayerTitleHeight), QStringLiteral("On your calendar"),
                      calendarFont(12, QFont::DemiBold), currentTokens().color(ColorRole::TextSecondary));
}

} // namespace tolvik
