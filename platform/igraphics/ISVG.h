// A loaded SVG drawing, shared by value; invalid when the file could not be read. [main-thread]
#pragma once

#include <memory>

typedef struct _RsvgHandle RsvgHandle;

namespace iplug::igraphics
{

class ISVG
{
public:
  ISVG() = default;
  // Takes over one reference to the handle; width and height are the drawing's size in units.
  ISVG(RsvgHandle* handle, float width, float height);

  bool IsValid() const { return mHandle != nullptr; }
  float W() const { return mWidth; }
  float H() const { return mHeight; }
  RsvgHandle* handle() const { return mHandle.get(); }

private:
  std::shared_ptr<RsvgHandle> mHandle;
  float mWidth = 0.f;
  float mHeight = 0.f;
};

} // namespace iplug::igraphics
