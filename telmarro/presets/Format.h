// The constant description of one product's preset files.
#pragma once

namespace telmarro::presets
{

struct Format
{
  const char* extension;   // with its dot, e.g. ".cvnpreset"
  const char* header;      // the exact first line of every preset file
  const char* folder;      // the product's folder under the user's data folder
  const char* displayName; // the product's name in the reader's error text
};

} // namespace telmarro::presets
