#include "services/calls/media/gst/sctp_association_ids.h"

#include "services/calls/media/gst/gst_webrtc_peer.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

namespace tolvik {
namespace {

guint sctpIdOf(GstElement* element)
{
    guint id = 0;
    g_object_get(element, "sctp-association-id", &id, nullptr);
    return id;
}

// A transport's pair as webrtcbin makes it: an SCTP decoder and encoder drawn one id, stopped and
// locked, added to their bin.
struct SctpPair
{
    GstElement* bin = nullptr;
    GstElement* decoder = nullptr;
    GstElement* encoder = nullptr;
};

SctpPair addSctpPair(GstElement* pipeline, guint drawn)
{
    SctpPair pair;
    pair.bin = gst_bin_new(nullptr);
    gst_bin_add(GST_BIN(pipeline), pair.bin);
    for (GstElement** element : {&pair.decoder, &pair.encoder}) {
        *element = gst_element_factory_make(element == &pair.decoder ? "sctpdec" : "sctpenc", nullptr);
        g_object_set(*element, "sctp-association-id", drawn, nullptr);
        gst_bin_add(GST_BIN(pair.bin), *element);
    }
    return pair;
}

// Two transports draw the same id (webrtcbin's draw is random, over 16 bits, for the whole
// process): each gets one of its own, shared by its decoder and encoder, and both start.
TEST(SctpAssociationIds, TwoTransportsThatDrawOneIdEachGetTheirOwnAndBothStart)
{
    if (!GstWebRtcPeer::elementInstalled(QStringLiteral("sctpenc")) || !GstWebRtcPeer::elementInstalled(QStringLiteral("sctpdec")))
        GTEST_SKIP() << "GStreamer's SCTP elements are not installed";
    GstElement* pipeline = gst_pipeline_new(nullptr);
    giveSctpAssociationsOwnIds(GST_BIN(pipeline));
    const SctpPair first = addSctpPair(pipeline, 4242);
    const SctpPair second = addSctpPair(pipeline, 4242);
    EXPECT_EQ(sctpIdOf(first.decoder), sctpIdOf(first.encoder));
    EXPECT_EQ(sctpIdOf(second.decoder), sctpIdOf(second.encoder));
    const bool apart = sctpIdOf(first.encoder) != sctpIdOf(second.encoder);
    EXPECT_TRUE(apart) << "both transports hold id " << sctpIdOf(first.encoder);
    if (apart) {
        EXPECT_NE(gst_element_set_state(pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
        EXPECT_EQ(GST_STATE(second.encoder), GST_STATE_PAUSED);
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    gst_object_unref(pipeline);
}

} // namespace
} // namespace tolvik
