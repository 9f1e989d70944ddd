#include "widgets/people/person_name.h"

#include "core/theme/theme_controller.h"
#include "widgets/people/person_directory.h"
#include "widgets/people/person_identity.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

PersonName::PersonName(PersonNameConfig config, QWidget* parent) : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("personName"));
    _config.maxLines = std::max(1, _config.maxLines);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        updateGeometry();
        update();
    });
    _directory = PersonDirectory::of(this);
    followDirectory();
    refresh();
}

bool PersonName::event(QEvent* event)
{
    // Built before it is placed: the window's directory is known once it sits in one.
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Polish
         || event->type() == QEvent::Show)
        && PersonDirectory::of(this) != _directory) {
        _directory = PersonDirectory::of(this);
        followDirectory();
        refresh();
    }
    return QWidget::event(event);
}

void PersonName::followDirectory()
{
    disconnect(_userChanged);
    _watch = _directory ? _directory->watchIdentity(_config.id) : nullptr;
    if (!_directory)
        return;
    _userChanged = connect(_directory, &PersonDirectory::userChanged, this, [this](const QString& id) {
        if (!_config.id.isEmpty() && id == _config.id)
            refresh();
    });
}

PersonName::~PersonName() = default;

void PersonName::refresh()
{
    _displayName = resolvePersonIdentity(_directory, _config.name, _config.id, QString()).displayName;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QString PersonName::text() const
{
    if (_config.format) {
        if (auto formatted = _config.format(_displayName))
            return *formatted;
    }
    return _displayName;
}

TextStyle PersonName::style() const
{
    TextStyle s = _config.style.value_or(AppleTypography::bodyStyle());
    if (!s.color.isValid())
        s.color = currentTokens().colors.label;
    return s;
}

QSize PersonName::sizeHint() const
{
    const TextStyle s = style();
    const QFontMetricsF metrics(s.toFont());
    const double lineHeight = std::max(metrics.height(), s.lineHeightPx());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(lineHeight * (_config.maxLines == 1 ? 1 : _config.maxLines)))};
}

QSize PersonName::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void PersonName::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TextStyle s = style();
    const QFont font = s.toFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(s.color);
    const double lineHeight = std::max(metrics.height(), s.lineHeightPx());
    const double width = this->width();
    const QString shown = text();

    if (_config.maxLines == 1) {
        const QString line = metrics.elidedText(shown, _config.overflow, width);
        painter.drawText(QRectF(0, 0, width, height()), static_cast<int>(_config.alignment) | Qt::TextSingleLine, line);
        return;
    }
    // Wrap into at most maxLines lines; the last one takes the rest, elided.
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < _config.maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == _config.maxLines - 1)
            lines.append(metrics.elidedText(shown.mid(line.textStart()), _config.overflow, width));
        else
            lines.append(shown.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    const int horizontal = static_cast<int>(_config.alignment & Qt::AlignHorizontal_Mask);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRectF(0, i * lineHeight, width, lineHeight), horizontal | Qt::AlignVCenter, lines[i]);
}

} // namespace tolvik
