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

    // The column takes its content's natural width, at most the width offered: a narrower
    // place wraps the title and the message, so the state grows taller instead of clipping.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement
    {
        int columnWidth = 0;
        QRect icon;
        QRect title;
        QRect message;
        QRect action;
        int height = 0;
    };

    void rebuild();
    void restyle();
    int naturalColumnWidth() const;
    Placement place(int width) const;
    void arrange();

    AppEmptyStateVariant _variant;
    QWidget* _column;
    QWidget* _icon = nullptr;
    QLabel* _title;
    QLabel* _message;
    QWidget* _action = nullptr;
    char32_t _glyph = 0;
    bool _circled = false;
};

// What a list shows when it has never loaded and no answer came: whether it holds anything is not
// known, so it neither says it is empty nor offers to add; `what` names the list ("cycles").
AppEmptyState* makeNotLoadedOfflineState(const QString& what, AppEmptyStateVariant variant = AppEmptyStateVariant::list,
                                         QWidget* parent = nullptr);

} // namespace tolvik
