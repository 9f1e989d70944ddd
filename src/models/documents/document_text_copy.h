#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// A text that lives in a document page, as the shared document text setting
// edits it.
class DocumentTextCopy
{
public:
    virtual ~DocumentTextCopy() = default;
    virtual std::optional<QString> textDocumentId() const = 0;
    virtual std::optional<QString> textTitle() const = 0;
    // None when the page exists but its text cannot be read.
    virtual std::optional<QString> textContent() const = 0;
    virtual std::optional<QString> textContentSha256() const = 0;
    virtual bool textTrashed() const = 0;
};

} // namespace tolvik
