#include "modules/minimp3/register_types.h"

#include "core/object/class_db.h"
#include "modules/minimp3/audio_stream_mp3.h"

void register_minimp3_types() {
    ClassDB::register_class<AudioStreamMP3>();
    ClassDB::add_resource_base_extension("mp3str", "AudioStreamMP3");
    // Made only by the stream, but known to the class table before it seals.
    ClassDB::register_virtual_class<AudioStreamPlaybackMP3>();
}

void unregister_minimp3_types() {}
