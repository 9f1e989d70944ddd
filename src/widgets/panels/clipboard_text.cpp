#include "widgets/panels/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tolvik {
namespace {

std::function<bool(const QString&)>& clipboardWriter()
{
    static std::function<bool(const QString&)> writer;
    return writer;
}

} // namespace

bool copyTextToClipboard(const QString& text)
{
    if (const auto& writer = clipboardWriter())
        return writer(text);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

void setClipboardWriter(std::function<bool(const QString&)> writer)
{
    clipboardWriter() = std::move(writer);
}

} // namespace tolvik
