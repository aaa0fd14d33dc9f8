// A message sink for the tests: keeps every message it accepts, refuses the ones it is told to.
#pragma once

#include "orvane/srt/MessageSink.h"

#include <cstdint>
#include <set>
#include <vector>

namespace orvane::srt::test
{

class BufferSink : public MessageSink
{
public:
  bool send(const uint8_t* data, std::size_t length) override
  {
    const bool refuse = refused.count(calls++) != 0;
    if (!refuse)
      messages.emplace_back(data, data + length);
    return !refuse;
  }

  std::vector<uint8_t> bytes() const
  {
    std::vector<uint8_t> all;
    for (const auto& m : messages)
      all.insert(all.end(), m.begin(), m.end());
    return all;
  }

  std::vector<std::vector<uint8_t>> messages;
  std::set<int> refused; // call numbers (from 0) to refuse
  int calls = 0;
};

} // namespace orvane::srt::test
