/*
 * Holds the handle in a shared pointer that drops its reference through g_object_unref when the
 * last copy goes.
 */
#include "platform/igraphics/ISVG.h"

#include <librsvg/rsvg.h>

namespace iplug::igraphics
{

ISVG::ISVG(RsvgHandle* handle, float width, float height)
    : mHandle(handle, [](RsvgHandle* h) { g_object_unref(h); })
    , mWidth(width)
    , mHeight(height)
{
}

} // namespace iplug::igraphics
