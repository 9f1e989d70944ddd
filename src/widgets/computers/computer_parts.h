#pragma once

#include <QString>

#include <exception>

class QLabel;
class QWidget;

namespace tolvik {

// Plain text in the app font at `size` points and `weight`, in ink step `ink`, wrapping.
QLabel* computerText(const QString& text, double size, int weight, int ink, QWidget* parent = nullptr);
// A command or path in the monospace font that the user can select and copy.
QLabel* computerCommandText(const QString& text, double size, QWidget* parent = nullptr);
// Shows `text` in the window's snack bar in place of the one showing.
void computerSay(const QWidget* near, const QString& text);
// A failure's text as the screens show it: its first "Exception: " removed.
QString computerFailureText(const std::exception_ptr& failure);

} // namespace tolvik
