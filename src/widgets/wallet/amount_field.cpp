#include "widgets/wallet/amount_field.h"

#include "core/layout/breakpoints.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/wallet/wallet_caption.h"
#include "widgets/wallet/wallet_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QValidator>
#include <QVBoxLayout>

#include <limits>

namespace tolvik {

qint64 readAmount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        const int digit = c.unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

// Strips what is not an ASCII digit, so a paste of "1,000" lands as "1000"
// and a typed letter changes nothing.
class AmountDigitsFilter : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int keptBeforeCursor = 0;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                kept.append(c);
                if (i < pos)
                    ++keptBeforeCursor;
            }
        }
        if (kept.size() != input.size()) {
            input = kept;
            pos = keptBeforeCursor;
        }
        return Acceptable;
    }
};

} // namespace

AmountField::AmountField(QWidget* parent) : QWidget(parent), _input(new AppInput(AppInputVariant::standard, 1))
{
    setObjectName(QStringLiteral("amountField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_input);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    if (auto* line = qobject_cast<QLineEdit*>(_input->editor())) {
        line->setValidator(new AmountDigitsFilter(line));
        line->setInputMethodHints(Qt::ImhDigitsOnly);
        line->installEventFilter(this);
    }
    connect(_input, &AppInput::textChanged, this, &AmountField::changed);
    connect(_input, &AppInput::submitted, this, &AmountField::submitted);
}

QString AmountField::text() const
{
    return _input->text();
}

void AmountField::setText(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    _input->setText(digits);
}

void AmountField::setHintText(const QString& hint)
{
    _input->setHintText(hint);
}

void AmountField::setLabel(const QString& label)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (label.isEmpty()) {
        if (!_field)
            return;
        column->addWidget(_input);
        delete _field;
        _field = nullptr;
        return;
    }
    if (_field) {
        _field->caption()->setText(label);
        return;
    }
    column->removeWidget(_input);
    _field = new WalletField(label, _input);
    column->addWidget(_field);
}

void AmountField::setErrorText(const QString& error)
{
    _input->setErrorText(error);
}

void AmountField::setGuideText(const QString& guide)
{
    _input->setSupportText(guide);
}

bool AmountField::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched == _input->editor())
        reveal();
    return QWidget::eventFilter(watched, event);
}

void AmountField::reveal()
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(up);
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(this))
            continue;
        // Room for the floating composer below, none elsewhere.
        const int below = floatingComposerClearance(window() ? window()->width() : 1024) + 40;
        const QRect area(mapTo(scroll->widget(), QPoint(0, 0)), size());
        const QSize view = scroll->viewport()->size();
        QScrollBar* vertical = scroll->verticalScrollBar();
        int top = vertical->value();
        if (area.bottom() + 1 + below > top + view.height())
            top = area.bottom() + 1 + below - view.height();
        if (area.top() < top)
            top = area.top();
        vertical->setValue(top);
        QScrollBar* horizontal = scroll->horizontalScrollBar();
        int left = horizontal->value();
        if (area.right() + 1 > left + view.width())
            left = area.right() + 1 - view.width();
        if (area.left() < left)
            left = area.left();
        horizontal->setValue(left);
        return;
    }
}

} // namespace tolvik
