#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tolvik {

enum class AppEmptyStateVariant { list, compact, panel };

// What a list or panel shows when it has nothing: an optional icon, a title,
// an optional message and an optional action, centred.
class AppEmptyState : public QWidget
{
    Q_OBJECT

public:
    explicit AppEmptyState(const QString& title, AppEmptyStateVariant variant = AppEmptyStateVariant::list,
                           QWidget* parent = nullptr);

    void setMessage(const QString& message);
    // The icon alone at 32 in ink 15, or at 20 in ink 20 inside a 48 circle of ink 5.
    void setIcon(char32_t glyph, bool circled = false);
    // The empty state takes it over.
    void setAction(QWidget* action);

    // The variant's outer padding.
    static QMargins paddingFor(AppEmptyStateVariant variant);

    QLabel* titleLabel() const { return _title; }
    QLabel* messageLabel() const { return _message; }
    QWidget* iconWidget() const { return _icon; }
    QWidget* actionWidget() const { return _action; }

    // Laid out at its size hint: the column is at most 320 wide for the message,
    // so the height does not depend on the width offered.
    bool hasHeightForWidth() const override { return false; }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void rebuild();
    void restyle();

    AppEmptyStateVariant _variant;
    QWidget* _column;
    QWidget* _icon = nullptr;
    QLabel* _title;
    QLabel* _message;
    QWidget* _action = nullptr;
    char32_t _glyph = 0;
    bool _circled = false;
};

} // namespace tolvik
