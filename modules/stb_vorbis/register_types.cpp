#include "modules/stb_vorbis/register_types.h"

#include "core/object/class_db.h"
#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"

void register_stb_vorbis_types() {
    ClassDB::register_class<AudioStreamOGGVorbis>();
    ClassDB::add_resource_base_extension("oggstr", "AudioStreamOGGVorbis");
    // Made only by the stream, but known to the class table before it seals.
    ClassDB::register_virtual_class<AudioStreamPlaybackOGGVorbis>();
}

void unregister_stb_vorbis_types() {}
