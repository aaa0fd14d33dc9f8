/*
 * Loads font files into cairo font faces through one FreeType library shared by the process,
 * keeping them by id. Each cairo face owns its FT_Face through cairo user data, whose destroy
 * callback frees it under the same mutex as loading. Lookups of an unknown id fall back to the
 * first id loaded.
 */
#include "platform/igraphics/FontLibrary.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace iplug::igraphics
{

namespace
{

// One FreeType library for the process, never released: cairo may keep faces in its own cache
// past the life of any surface.
FT_Library freeType()
{
  static FT_Library library = []
  {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
      lib = nullptr;
    return lib;
  }();
  return library;
}

std::mutex& freeTypeMutex()
{
  static std::mutex m;
  return m;
}

const cairo_user_data_key_t kFaceKey{};

} // namespace

FontLibrary::~FontLibrary()
{
  for (auto& [id, face] : mFaces)
    cairo_font_face_destroy(face);
}

bool FontLibrary::load(const std::string& id, const std::string& path)
{
  if (has(id))
    return true;
  // Creating and freeing faces on the shared library is serialised by this mutex, which the
  // destroy callback below also takes whenever cairo releases a face.
  std::lock_guard<std::mutex> lock(freeTypeMutex());
  FT_Library lib = freeType();
  FT_Face ftFace = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), 0, &ftFace) != 0)
    return false;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
  // When attaching the user data fails, the callback is not set, so the FT_Face is freed here by
  // hand along with the cairo face.
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kFaceKey, ftFace,
                                    [](void* p)
                                    {
                                      std::lock_guard<std::mutex> l(freeTypeMutex());
                                      FT_Done_Face(static_cast<FT_Face>(p));
                                    }) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face);
    FT_Done_Face(ftFace);
    return false;
  }
  // mFaces holds one reference per face, released in the destructor.
  mFaces[id] = face;
  if (mFirstId.empty())
    mFirstId = id;
  return true;
}

cairo_font_face_t* FontLibrary::face(const std::string& id) const
{
  auto it = mFaces.find(id);
  if (it == mFaces.end())
    it = mFaces.find(mFirstId);
  return it == mFaces.end() ? nullptr : it->second;
}

} // namespace iplug::igraphics
