#include "modules/register_module_types.h"

#include "modules/bmp/register_types.h"
#include "modules/bullet/register_types.h"
#include "modules/convex_decomposition/register_types.h"
#include "modules/csg/register_types.h"
#include "modules/dds/register_types.h"
#include "modules/enet/register_types.h"
#include "modules/gridmap/register_types.h"
#include "modules/hdr/register_types.h"
#include "modules/jpg/register_types.h"
#include "modules/jsonrpc/register_types.h"
#include "modules/mbedtls/register_types.h"
#include "modules/minimp3/register_types.h"
#include "modules/navigation/register_types.h"
#include "modules/opensimplex/register_types.h"
#include "modules/pvr/register_types.h"
#include "modules/regex/register_types.h"
#include "modules/squish/register_types.h"
#include "modules/stb_vorbis/register_types.h"
#include "modules/svg/register_types.h"
#include "modules/tga/register_types.h"
#include "modules/theora/register_types.h"
#include "modules/upnp/register_types.h"
#include "modules/visual_script/register_types.h"
#include "modules/vxnative/register_types.h"
#include "modules/vxscript/register_types.h"
#include "modules/webm/register_types.h"
#include "modules/webrtc/register_types.h"
#include "modules/webp/register_types.h"
#include "modules/websocket/register_types.h"
#include "servers/arvr/mobile_vr_interface.h"
#include "servers/arvr/webxr_interface.h"

// Modules register in one fixed order, which later ones may rely on: bmp, bullet, csg, dds, enet,
// vxnative, vxscript, gridmap, hdr, jpg, JSON-RPC, mbedtls, minimp3, mobile_vr, navigation,
// opensimplex, pvr, regex, squish, stb_vorbis, svg, tga, theora, upnp, convex decomposition,
// visual_script, webm, webp, webrtc, websocket, WebXR. A new module's call goes in its place there.
void register_module_types() {
    register_bmp_types();
    register_bullet_types();
    register_csg_types();
    register_dds_types();
    register_enet_types();
    register_vxnative_types();
    register_vxscript_types();
    register_gridmap_types();
    register_hdr_types();
    register_jpg_types();
    register_jsonrpc_types();
    register_mbedtls_types();
    register_minimp3_types();
    register_mobile_vr_types();
    register_navigation_types();
    register_opensimplex_types();
    register_pvr_types();
    register_regex_types();
    register_squish_types();
    register_stb_vorbis_types();
    register_svg_types();
    register_tga_types();
    register_theora_types();
    register_upnp_types();
    register_convex_decomposition_types();
    register_visual_script_types();
    register_webm_types();
    register_webp_types();
    register_webrtc_types();
    register_websocket_types();
    register_webxr_types();
}

// Tear-down runs in the same order as registration, not in reverse: no module's tear-down
// depends on a later one still being registered.
void unregister_module_types() {
    unregister_bmp_types();
    unregister_bullet_types();
    unregister_csg_types();
    unregister_dds_types();
    unregister_enet_types();
    unregister_vxnative_types();
    unregister_vxscript_types();
    unregister_gridmap_types();
    unregister_hdr_types();
    unregister_jpg_types();
    unregister_jsonrpc_types();
    unregister_mbedtls_types();
    unregister_minimp3_types();
    unregister_mobile_vr_types();
    unregister_navigation_types();
    unregister_opensimplex_types();
    unregister_pvr_types();
    unregister_regex_types();
    unregister_squish_types();
    unregister_stb_vorbis_types();
    unregister_svg_types();
    unregister_tga_types();
    unregister_theora_types();
    unregister_upnp_types();
    unregister_convex_decomposition_types();
    unregister_visual_script_types();
    unregister_webm_types();
    unregister_webp_types();
    unregister_webrtc_types();
    unregister_websocket_types();
    unregister_webxr_types();
}
