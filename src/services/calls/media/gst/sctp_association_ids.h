#pragma once

// GStreamer's own spelling, so this header needs no GStreamer headers.
typedef struct _GstBin GstBin;

namespace tolvik {

// webrtcbin gives each SCTP transport (what carries its data channels) a random 16-bit association
// id, and the associations are one table for the whole process: two live transports that draw the
// same id share one association. The second's encoder then fails to start yet keeps its streaming
// thread, which the transport's dispose waits on for ever, and its data channels stay shut. From
// this call on, every SCTP transport made inside `bin` gets an id no other live one given so holds
// (its encoder and decoder, inside one webrtcbin, the same one), until that webrtcbin is gone.
void giveSctpAssociationsOwnIds(GstBin* bin);

} // namespace tolvik
