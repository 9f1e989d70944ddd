#include "services/calls/media/gst/sctp_association_ids.h"

#include <gst/gst.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace tolvik {

namespace {

// Ids 1 to 65534: 0 is the elements' default, and the id space is 16 bits.
constexpr guint kSctpIds = G_MAXUINT16 - 1;

// The ids handed out, by the webrtcbin (or other bin) whose transport holds each.
struct SctpAssociationIds
{
    std::mutex lock;
    std::map<const void*, guint> byOwner;
    std::set<guint> held;
    guint next = 1;

    // None when every id is held (the transport then keeps webrtcbin's own draw).
    std::optional<guint> idFor(GstBin* owner)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto known = byOwner.find(owner);
        if (known != byOwner.end())
            return known->second;
        for (guint tries = 0; tries < kSctpIds; ++tries) {
            const guint id = next;
            next = next % kSctpIds + 1;
            if (held.count(id) > 0)
                continue;
            held.insert(id);
            byOwner.emplace(owner, id);
            g_object_weak_ref(G_OBJECT(owner), &SctpAssociationIds::ownerGone, this);
            return id;
        }
        return std::nullopt;
    }

    static void ownerGone(gpointer data, GObject* owner)
    {
        auto* ids = static_cast<SctpAssociationIds*>(data);
        const std::lock_guard<std::mutex> guard(ids->lock);
        const auto known = ids->byOwner.find(owner);
        if (known == ids->byOwner.end())
            return;
        ids->held.erase(known->second);
        ids->byOwner.erase(known);
    }
};

SctpAssociationIds& sctpAssociationIds()
{
    // One for the process, as GStreamer's table of associations is, and never destroyed: a
    // webrtcbin may go on any thread up to the process's very end.
    static SctpAssociationIds* const ids = new SctpAssociationIds;
    return *ids;
}

bool sctpAssociationElement(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory)
        return false;
    const char* name = GST_OBJECT_NAME(factory);
    return std::strcmp(name, "sctpenc") == 0 || std::strcmp(name, "sctpdec") == 0;
}

// On the thread that adds the element (webrtcbin's own, as a description lands): a transport's
// elements come in stopped and locked, before they read their id.
void onSctpElementAdded(GstBin*, GstBin* owner, GstElement* element, gpointer)
{
    if (!owner || !sctpAssociationElement(element))
        return;
    if (const std::optional<guint> id = sctpAssociationIds().idFor(owner))
        g_object_set(element, "sctp-association-id", *id, nullptr);
}

} // namespace

void giveSctpAssociationsOwnIds(GstBin* bin)
{
    g_signal_connect(bin, "deep-element-added", G_CALLBACK(onSctpElementAdded), nullptr);
}

} // namespace tolvik
