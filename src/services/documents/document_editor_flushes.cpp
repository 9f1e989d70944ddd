#include "services/documents/document_editor_flushes.h"

#include <algorithm>

namespace tolvik {

DocumentEditorFlushes::Flush DocumentEditorFlushes::add(const QString& id, Flush flush)
{
    auto found = std::find_if(_flushers.begin(), _flushers.end(), [&id](const auto& entry) { return entry.first == id; });
    if (found != _flushers.end())
        found->second = flush;
    else
        _flushers.emplace_back(id, flush);
    return flush;
}

void DocumentEditorFlushes::remove(const QString& id, const Flush& flush)
{
    auto found = std::find_if(_flushers.begin(), _flushers.end(),
                              [&](const auto& entry) { return entry.first == id && entry.second == flush; });
    if (found != _flushers.end())
        _flushers.erase(found);
}

QSet<QString> DocumentEditorFlushes::openDocumentIds() const
{
    QSet<QString> ids;
    for (const auto& entry : _flushers)
        ids.insert(entry.first);
    return ids;
}

DocumentEditorFlushes::Flush DocumentEditorFlushes::find(const QString& id) const
{
    for (const auto& entry : _flushers)
        if (entry.first == id)
            return entry.second;
    return nullptr;
}

} // namespace tolvik
