// What a plug-in tells the framework about itself when it is constructed. Plain data; built and
// read on the main thread.
#pragma once

#include <cstdint>

namespace iplug
{

struct Config
{
  int nParams = 0;
  int nPresets = 0;
  const char* channelIOStr = ""; // e.g. "1-1 2-2": input-output pairs separated by spaces
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0; // major << 16 | minor << 8 | patch
  uint32_t uniqueID = 0; // Audio Unit subtype
  uint32_t mfrID = 0;    // Audio Unit manufacturer
  int latency = 0;       // samples
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;
  int plugType = 0; // 0 = effect
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = "";
  const char* appGroupID = "";
};

} // namespace iplug
