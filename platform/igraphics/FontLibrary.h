// The fonts a surface has loaded, by id, each read from a TrueType file through FreeType. There is
// no lookup of system fonts: a style whose font is not loaded falls back to the first font loaded.
// [main-thread]
#pragma once

#include <map>
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug::igraphics
{

class FontLibrary
{
public:
  FontLibrary() = default;
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;
  ~FontLibrary();

  // Loads the file under the id; true when the id is (already) loaded.
  bool load(const std::string& id, const std::string& path);
  bool has(const std::string& id) const { return mFaces.count(id) != 0; }
  // The face for the id, the fallback face, or null when nothing is loaded.
  cairo_font_face_t* face(const std::string& id) const;

private:
  std::map<std::string, cairo_font_face_t*> mFaces;
  std::string mFirstId;
};

} // namespace iplug::igraphics
