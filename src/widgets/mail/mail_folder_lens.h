#pragma once

#include "models/chat/rooms/mail_folder.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class FilterPillRow;
class ScrollHidingHeader;

// The mail lens of the chat list: the pills "All", "Inbox" and "Sent" in a
// header that hides while the list scrolls down, over the list the body
// builder makes for the chosen folder (none: all mail rooms). The pills lie
// over the body's top: the body pads its first row by the header's height
// (ScrollHidingHeader::insetOf), as every list under such a header does.
class MailFolderLens : public QWidget
{
public:
    using BodyBuilder = std::function<QWidget*(std::optional<MailFolder>)>;

    explicit MailFolderLens(BodyBuilder body, QWidget* parent = nullptr);

    std::optional<MailFolder> folder() const { return _folder; }
    // As a tap on the folder's pill does.
    void choose(std::optional<MailFolder> folder);

    FilterPillRow* pills() const { return _pills; }
    QWidget* body() const { return _body; }
    ScrollHidingHeader* header() const { return _header; }

private:
    void rebuildBody();

    BodyBuilder _builder;
    std::optional<MailFolder> _folder;
    FilterPillRow* _pills;
    QWidget* _bodyHolder;
    QWidget* _body = nullptr;
    ScrollHidingHeader* _header;
};

} // namespace tolvik
