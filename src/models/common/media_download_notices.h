#pragma once

#include <QString>

namespace tolvik {

struct SavedFile;

// What a media download tells the user; the view that asked installs one
// over its window's snack bars. Downloads call it only while isMounted().
class MediaDownloadNotices
{
public:
    virtual ~MediaDownloadNotices() = default;
    virtual bool isMounted() const = 0;
    // A spinner and the text, 2 s.
    virtual void showProgress(const QString& text) = 0;
    // "<kind> already saved to your device", 2 s, after hiding the current one.
    virtual void showAlreadySaved(const QString& kindWord) = 0;
    // The success text, "Location: ..." and "File: ...", after hiding the current one.
    virtual void showResult(const QString& successText, const SavedFile& saved) = 0;
    // The error text on the error colour, 3 s, after hiding the current one.
    virtual void showError(const QString& text) = 0;
    virtual void hideCurrent() = 0;
};

} // namespace tolvik
