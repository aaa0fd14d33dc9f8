// Reads a whole file into memory, with an error text that names the file. [any-thread]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::host
{

class WholeFile
{
public:
  static bool read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
};

} // namespace orvane::host
