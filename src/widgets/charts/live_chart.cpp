#include "widgets/charts/live_chart.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/charts/live_chart_scene.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

QFont liveChartLabelFont()
{
    return typeRole(currentTokens().typography, 400, 12).toFont();
}

QColor liveChartMutedColor()
{
    return currentTokens().colors.secondaryLabel;
}

// The plot: painters keep nothing between paints and lay every label out again.
class LiveChartPlot final : public QWidget
{
public:
    LiveChartPlot(const LiveChartData* data, int height, QWidget* parent) : QWidget(parent), _data(data)
    {
        setObjectName(QStringLiteral("live_chart_plot"));
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const LiveChartPaintStyle style = LiveChart::paintStyle();
        const LiveChartScene scene = _data->isPie() ? liveChartPieScene(_data->slices, size())
                                                    : liveChartCartesianScene(*_data, size(), style.labelFont);
        paintLiveChartScene(p, scene, style);
    }

private:
    const LiveChartData* _data;
};

// Swatch, gap and text per entry, in centred lines 12 apart, lines 4 apart.
class LiveChartLegend final : public QWidget
{
public:
    LiveChartLegend(QStringList texts, QWidget* parent) : QWidget(parent), _texts(std::move(texts))
    {
        setObjectName(QStringLiteral("live_chart_legend"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    const QStringList& texts() const { return _texts; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QList<QList<int>> lines = flow(width);
        if (lines.isEmpty())
            return 0;
        return int(std::ceil(lines.size() * lineHeight() + (lines.size() - 1) * 4));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = liveChartLabelFont();
        p.setFont(font);
        const QFontMetricsF metrics(font);
        const double radius = AppRadii::current().radiusSm();
        double y = 0;
        for (const QList<int>& line : flow(width())) {
            double lineWidth = 0;
            for (int index : line)
                lineWidth += entryWidth(index);
            lineWidth += (line.size() - 1) * 12;
            double x = (width() - lineWidth) / 2;
            for (int index : line) {
                const QRectF swatch(x, y + (lineHeight() - 8) / 2, 8, 8);
                p.setPen(Qt::NoPen);
                p.setBrush(liveChartColor(index));
                p.drawRoundedRect(swatch, radius, radius);
                p.setPen(liveChartMutedColor());
                p.drawText(QRectF(x + 12, y, metrics.horizontalAdvance(_texts[index]) + 1, lineHeight()),
                           Qt::AlignLeft | Qt::AlignVCenter, _texts[index]);
                x += entryWidth(index) + 12;
            }
            y += lineHeight() + 4;
        }
    }

private:
    double lineHeight() const { return QFontMetricsF(liveChartLabelFont()).height(); }
    double entryWidth(int index) const
    {
        return 8 + 4 + QFontMetricsF(liveChartLabelFont()).horizontalAdvance(_texts[index]);
    }
    QList<QList<int>> flow(int width) const
    {
        QList<QList<int>> lines;
        double used = 0;
        for (int i = 0; i < int(_texts.size()); ++i) {
            const double w = entryWidth(i);
            if (lines.isEmpty() || (used + 12 + w > width && !lines.last().isEmpty())) {
                lines.append(QList<int>());
                used = 0;
            } else {
                used += 12;
            }
            lines.last().append(i);
            used += w;
        }
        return lines;
    }

    QStringList _texts;
};

QStringList liveChartLegendTexts(const LiveChartData& data)
{
    QStringList texts;
    if (data.isPie()) {
        const QList<int> shares = liveChartSliceShares(data.slices);
        for (int i = 0; i < int(data.slices.size()); ++i)
            texts.append(data.slices[i].name + QLatin1Char(' ') + QString::number(shares[i]) + QStringLiteral("%"));
        return texts;
    }
    for (const LiveChartSeries& s : data.series)
        texts.append(s.key);
    return texts;
}

} // namespace

LiveChart::LiveChart(const Json& spec, int plotHeight, QWidget* parent) : QWidget(parent), _data(LiveChartData::fromSpec(spec))
{
    setObjectName(QStringLiteral("live_chart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    const AppTokens& tokens = currentTokens();
    const auto noticeLabel = [&](const QString& text) {
        _notice = new QLabel(text, this);
        _notice->setObjectName(QStringLiteral("live_chart_notice"));
        _notice->setTextFormat(Qt::PlainText);
        _notice->setWordWrap(true);
        _notice->setFont(typeRole(tokens.typography, 400, 13).toFont());
        QPalette palette = _notice->palette();
        palette.setColor(QPalette::WindowText, liveChartMutedColor());
        _notice->setPalette(palette);
        column->addWidget(_notice);
    };
    if (!_data) {
        noticeLabel(QStringLiteral("Invalid chart data: a chart needs a type and a data array."));
        return;
    }
    if (!_data->isSupported()) {
        noticeLabel(QStringLiteral("Unsupported chart type: ") + _data->type);
        return;
    }
    if (_data->title) {
        auto* title = new QLabel(*_data->title, this);
        title->setObjectName(QStringLiteral("live_chart_title"));
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignHCenter);
        title->setWordWrap(true);
        title->setFont(typeRole(tokens.typography, 600, 14).toFont());
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, tokens.colors.label);
        title->setPalette(palette);
        column->addWidget(title);
        column->addSpacing(8);
    }
    // The plot reads the parsed data this chart owns: it never outlives it.
    _plot = new LiveChartPlot(&*_data, plotHeight, this);
    column->addWidget(_plot);
    column->addSpacing(8);
    _legend = new LiveChartLegend(liveChartLegendTexts(*_data), this);
    column->addWidget(_legend);
}

QString LiveChart::notice() const
{
    return _notice ? _notice->text() : QString();
}

QStringList LiveChart::legendTexts() const
{
    return _legend ? static_cast<LiveChartLegend*>(_legend)->texts() : QStringList();
}

LiveChartPaintStyle LiveChart::paintStyle()
{
    const AppTokens& tokens = currentTokens();
    return LiveChartPaintStyle{liveChartLabelFont(), liveChartMutedColor(), tokens.ink(12), AppRadii::current().radiusSm()};
}

void LiveChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(currentTokens().ink(12), 1));
    p.setBrush(Qt::NoBrush);
    const double radius = AppRadii::current().radiusXl();
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace tolvik
