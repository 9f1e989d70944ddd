#pragma once

#include "utils/time/instant.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <initializer_list>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;

// "09:05" from the time's own hour and minute (callers pass local times).
QString formClockText(const QDateTime& local);
QString formClockText(Instant moment);
// Whole seconds from a to b (toward zero) over 60, to the nearest minute, halves away from zero.
qint64 minutesBetween(Instant a, Instant b);
// The local hour and minute in the locale's short time form ("2:57 PM").
QString formShortTime(Instant moment);
// The error's sentence in a transient bar of the window that holds `anchor`.
void showTimeFormFailure(QWidget* anchor, const std::exception_ptr& error);

// The framed panel of the time section's inline forms: a faint fill, a thin outline and its
// children top to bottom at full width.
// Set (true) on a widget whose keys a page's shortcuts leave alone while the focus is inside it.
inline constexpr const char* kKeyboardFormProperty = "tolvikKeyboardForm";

class FormFrame : public QWidget
{
public:
    explicit FormFrame(QWidget* parent = nullptr);
    void add(QWidget* child);
    void addRow(QHBoxLayout* row);
    QVBoxLayout* column() const { return _column; }
    // The larger corners and padding of a settings card (the never-track editor's).
    void setCardLook();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _column;
    bool _card = false;
};

// A form's action row, aligned to the end: an optional leading button and a gap, then Cancel and
// the primary button. Both are enabled only when neither busy nor locked; without a primary
// action the primary button is disabled.
class FormActions : public QWidget
{
public:
    FormActions(const QString& cancelLabel, const QString& primaryLabel, QWidget* leading = nullptr,
                QWidget* parent = nullptr);

    void setOnCancel(std::function<void()> onCancel) { _onCancel = std::move(onCancel); }
    // None: the primary button is disabled.
    void setOnPrimary(std::function<void()> onPrimary);
    void setBusy(bool busy);
    void setLocked(bool locked);

    AppButton* cancelButton() const { return _cancel; }
    AppButton* primaryButton() const { return _primary; }

private:
    void refresh();

    AppButton* _cancel;
    AppButton* _primary;
    std::function<void()> _onCancel;
    std::function<void()> _onPrimary;
    bool _busy = false;
    bool _locked = false;
};

} // namespace tolvik
