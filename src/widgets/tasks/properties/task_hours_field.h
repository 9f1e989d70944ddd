#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace tolvik {

// "Est" and the task's estimate in hours. Editable, an inline field that writes on leaving it:
// a new number, or none when emptied; text that is no number shows the estimate again and
// writes nothing. A new value from outside replaces the text only while the field is not focused.
class TaskHoursField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFieldWidth = 40;

    explicit TaskHoursField(QWidget* parent = nullptr);

    void setValue(std::optional<double> value);
    std::optional<double> value() const { return _value; }
    void setEditable(bool editable);
    void setDesktopWidth(bool desktop);

    // Null while not editable.
    QLineEdit* field() const { return _field; }
    // What the field shows (the value's text when not editable).
    QString text() const;
    // What leaving the field does.
    void commit();

Q_SIGNALS:
    void changed(std::optional<double> hours);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void showValue();

    std::optional<double> _value;
    bool _editable = false;
    bool _desktop = true;
    QLabel* _label = nullptr;
    QLabel* _readOnly = nullptr;
    QLineEdit* _field = nullptr;
};

} // namespace tolvik
