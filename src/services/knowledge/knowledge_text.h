#pragma once

#include "utils/json/json_fwd.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace tolvik::knowledge_text {

// The entities the public sources use: &amp; first, so a twice-encoded entity decodes fully.
QString decodeHtml(QString text);
// Tags removed, "&nbsp;" as a blank, trimmed; other entities stay.
QString stripHtml(const QString& text);
// An integer as it is, a real number truncated, a decimal text read (else 0), anything else 0.
qint64 toInt(const Json* value);
// The decoded text, or an empty object when it does not decode.
Json parseJson(QByteArrayView text);
// Jenkins one-at-a-time over the UTF-16 units, low 30 bits, never 0: ids stored by the backend
// with bookmarks and reactions, so the same on every run and device.
quint32 textHash(const QString& text);

} // namespace tolvik::knowledge_text
