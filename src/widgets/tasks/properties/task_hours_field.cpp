#include "widgets/tasks/properties/task_hours_field.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/editor/task_properties_rules.h"
#include "widgets/ui/text/themed_label.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace tolvik {

namespace {

QFont hoursFieldChipFont()
{
    return AppleTypography::role(AppleTypography::medium(), AppFontSizes::caption()).toFont();
}

QString hoursFieldInkSheet(int step)
{
    return QStringLiteral("color: %1; background: transparent; border: none; padding: 0px;")
        .arg(currentTokens().ink(step).name(QColor::HexArgb));
}

} // namespace

TaskHoursField::TaskHoursField(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-estimate"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    _label = new ThemedLabel(QStringLiteral("Est"), hoursFieldChipFont, [] { return currentTokens().ink(40); }, this);
    row->addWidget(_label);
    rebuild();
}

void TaskHoursField::setValue(std::optional<double> value)
{
    _value = value;
    if (_readOnly)
        _readOnly->setText(hoursFieldText(_value));
    // The user's text stands while they type.
    if (_field && !_field->hasFocus())
        showValue();
}

void TaskHoursField::setEditable(bool editable)
{
    if (editable == _editable)
        return;
    _editable = editable;
    rebuild();
}

void TaskHoursField::setDesktopWidth(bool desktop)
{
    if (desktop == _desktop)
        return;
    _desktop = desktop;
    rebuild();
}

QString TaskHoursField::text() const
{
    return _field ? _field->text() : hoursFieldText(_value);
}

void TaskHoursField::commit()
{
    if (!_field)
        return;
    const std::optional<std::optional<double>> next = hoursFieldCommit(_field->text(), _value);
    if (!next) {
        showValue();
        return;
    }
    _value = *next;
    showValue();
    Q_EMIT changed(*next);
}

void TaskHoursField::showValue()
{
    _field->setText(hoursFieldText(_value));
    // From its start: a narrow field would otherwise show the end of the number.
    _field->setCursorPosition(0);
}

bool TaskHoursField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && event->type() == QEvent::FocusOut)
        commit();
    return QWidget::eventFilter(watched, event);
}

void TaskHoursField::rebuild()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    delete _readOnly;
    _readOnly = nullptr;
    delete _field;
    _field = nullptr;
    QFont font = _desktop ? hoursFieldChipFont() : QFont(currentTokens().bodyFont);
    if (!_desktop)
        font.setPixelSize(14);
    if (!_editable) {
        _readOnly = new QLabel(hoursFieldText(_value), this);
        _readOnly->setTextFormat(Qt::PlainText);
        _readOnly->setFont(font);
        _readOnly->setStyleSheet(hoursFieldInkSheet(50));
        row->addWidget(_readOnly);
        return;
    }
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("task-estimate-field"));
    _field->setPlaceholderText(QStringLiteral("0h"));
    _field->setFrame(false);
    _field->setFixedWidth(kFieldWidth);
    _field->setFont(font);
    _field->setStyleSheet(hoursFieldInkSheet(50));
    _field->setTextMargins(0, 0, 0, 0);
    _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _field->setAccessibleName(QStringLiteral("Estimate in hours"));
    _field->installEventFilter(this);
    // Enter leaves the field as a click elsewhere would.
    showValue();
    connect(_field, &QLineEdit::returnPressed, this, [this] { _field->clearFocus(); });
    row->addWidget(_field);
}

} // namespace tolvik
