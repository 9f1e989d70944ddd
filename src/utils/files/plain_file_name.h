#pragma once

#include <QString>

namespace tolvik {

// A file name every common file system accepts, made from a name that came from
// outside (an attachment's name, a document title). Control characters,
// \ / : * ? " < > | and lone surrogates become "_"; trailing dots and spaces go;
// Windows device names ("CON.txt") get a "_" in front; the result has at most
// 255 UTF-8 bytes, cut at whole code points and keeping an extension of up to
// 32 bytes. `copy` (e.g. " (2)") goes before the extension.
//
// A null or blank name uses `fallback`, which gets the same cleaning; when even
// that leaves nothing, the name is "file".
QString plainFileName(const QString& name, const QString& fallback, const QString& copy = QString());

} // namespace tolvik
