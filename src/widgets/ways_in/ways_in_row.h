#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class ThemedLabel;

// The layout every ways-in row shares: an icon (or a leading label such as a
// vendor mark), a one-line title, an optional subtitle, an optional detail
// block, a line of action buttons and an optional error line that assistive
// technology announces when it changes.
class WaysInRow : public QWidget
{
public:
    explicit WaysInRow(char32_t icon, QWidget* parent = nullptr);

    // Takes over `leading`, which replaces the icon.
    void setLeading(QWidget* leading);
    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);
    // Takes over `detail`; the previous one goes. Null: none.
    void setDetail(QWidget* detail);
    // Takes over the buttons; the previous ones go.
    void setActions(const QList<QWidget*>& actions);
    void setError(const std::optional<QString>& error);

    QString title() const;
    std::optional<QString> subtitle() const;
    std::optional<QString> error() const;
    QWidget* detail() const { return _detail; }
    const QList<QPointer<QWidget>>& actions() const { return _actions; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideTitle();

    QString _fullTitle;
    QHBoxLayout* _top = nullptr;
    QWidget* _leading = nullptr;
    ThemedLabel* _title = nullptr;
    ThemedLabel* _subtitle = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _detail = nullptr;
    QWidget* _actionsLine = nullptr;
    QHBoxLayout* _actionsLayout = nullptr;
    QList<QPointer<QWidget>> _actions;
    ThemedLabel* _error = nullptr;
};

// A small ghost button with a copy mark that puts `value` on the clipboard and
// says "Copied" (or why it could not) in the window's snack bar.
class WaysInCopyButton : public QWidget
{
public:
    WaysInCopyButton(QString label, QString value, QWidget* parent = nullptr);

    QString value() const { return _value; }
    AppButton* button() const { return _button; }
    void copy();

private:
    QString _value;
    AppButton* _button = nullptr;
};

// A small ghost button of a ways-in row (spinner while `busy`).
AppButton* waysInActionButton(const QString& label, bool busy, bool enabled, QWidget* parent = nullptr);

} // namespace tolvik
