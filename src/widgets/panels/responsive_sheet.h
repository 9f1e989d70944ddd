#pragma once

#include "widgets/panels/panel_route.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

namespace tolvik {

class AppIconButton;

// The frame of a responsive sheet: a grab handle over the content as a
// bottom sheet, or the content filling a side sheet with a close button.
class ResponsiveSheetFrame : public QWidget
{
public:
    ResponsiveSheetFrame(QWidget* content, bool sideSheet, bool closeButton, QWidget* parent = nullptr);

    bool isSideSheet() const { return _side; }
    AppIconButton* closeButton() const { return _close; }
    QWidget* content() const { return _content; }
    // Off: the content paints its own surface (a drawer with its own shape).
    void setPaintsSurface(bool paints) { _paintsSurface = paints; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Guarded: a content taken out of the sheet (a panel moved back to a dock) may go first.
    QPointer<QWidget> _content;
    bool _side;
    bool _paintsSurface = true;
    AppIconButton* _close = nullptr;
};

struct ResponsiveSheetOptions
{
    bool closeButton = true;
    std::optional<int> width; // the side sheet's width; 390 when absent
    // A drawer: a side sheet from the left at every width, `widthFraction` of the window wide,
    // its content painting its own surface.
    bool leftSide = false;
    std::optional<double> widthFraction;
    // A side sheet from the right at every width: content that has no bottom-sheet form.
    bool rightSideAlways = false;
};

using SheetBuilder = std::function<QWidget*(PanelRoute& route)>;

// A bottom sheet (0.6 to 0.92 of the window height) on narrow windows, a
// side sheet sliding in from the right on wide ones (or a drawer from the left, see
// `leftSide`). `title` names it for
// accessibility.
PanelRoute* openResponsiveSheet(QWidget* context, const SheetBuilder& builder, const QString& title,
                                ResponsiveSheetOptions options = {});

template<typename T>
[[nodiscard]] QCoro::Task<std::optional<T>> showResponsiveSheet(QWidget* context, SheetBuilder builder, QString title,
                                                                ResponsiveSheetOptions options = {})
{
    PanelRoute* route = openResponsiveSheet(context, builder, title, options);
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    std::optional<std::any> value = co_await waiting;
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const T* typed = std::any_cast<T>(&*value))
        co_return *typed;
    co_return std::nullopt;
}

} // namespace tolvik
