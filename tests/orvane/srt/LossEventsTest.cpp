// What a receiver lost, counted as dropouts: patterns of lost messages (each at a known moment,
// or somewhere between two reads of libsrt's drop count) and the count each must give.
#include "orvane/srt/LossEvents.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane::srt
{
namespace
{

struct Loss
{
  double from;
  double to;
  int lost;
};

// `lost` messages at every turn of 2 ms from `start` for `seconds`.
std::vector<Loss> everyTurn(double start, double seconds, int lost = 1)
{
  std::vector<Loss> losses;
  for (double t = start; t < start + seconds; t += 0.002)
    losses.push_back({t, t, lost});
  return losses;
}

// libsrt's drop total read once a second from `start`: each rise, the drops since the last read.
std::vector<Loss> readsOfRises(double start, const std::vector<int>& rises)
{
  std::vector<Loss> losses;
  double read = start;
  for (const int rise : rises)
  {
    losses.push_back({read, read + 1.0, rise});
    read += 1.0;
  }
  return losses;
}

std::vector<Loss> operator+(std::vector<Loss> a, const std::vector<Loss>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LossEvents, ARunOfLossesWithoutAPauseOfMoreThanASecondIsOneDropout)
{
  const struct
  {
    std::string name;
    std::vector<Loss> losses;
    int count;
  } cases[] = {
      {"nothing lost", {}, 0},
      {"zero and negative counts are no loss", {{0.0, 0.0, 0}, {0.5, 0.5, -3}}, 0},
      {"one message", {{0.0, 0.0, 1}}, 1},
      {"many messages at once", {{3.0, 3.0, 119}}, 1},
      {"a receiver frozen for 3 s: sends refused at every turn", everyTurn(1.0, 3.0), 1},
      {"frozen, then libsrt's drops read during and after",
       everyTurn(1.0, 3.0) + readsOfRises(1.0, {40, 60, 19, 2}), 1},
      {"a receiver killed: 5 s of losses until libsrt notices",
       everyTurn(0.0, 5.0, 3) + readsOfRises(0.0, {50, 60, 60, 60, 60}), 1},
      {"losses exactly a second apart", {{0.0, 0.0, 1}, {1.0, 1.0, 1}, {2.0, 2.0, 1}}, 1},
      {"losses just over a second apart", {{0.0, 0.0, 1}, {1.001, 1.001, 1}}, 2},
      {"two freezes two seconds apart", everyTurn(0.0, 1.0) + everyTurn(3.0, 1.0), 2},
      {"libsrt's drops in the reads of two seconds running", readsOfRises(0.0, {5, 7}), 1},
      {"a read without drops between: may be a second apart, one run", readsOfRises(0.0, {5, 0, 7}),
       1},
      {"two reads without drops between: two runs", readsOfRises(0.0, {5, 0, 0, 7}), 2},
      {"a refused send within a second after a read's drops",
       readsOfRises(0.0, {5}) + std::vector<Loss>{{1.9, 1.9, 1}}, 1},
      {"a refused send more than a second after a read's drops",
       readsOfRises(0.0, {5}) + std::vector<Loss>{{2.1, 2.1, 1}}, 2},
      {"drops read in an interval that began before the last refused send",
       std::vector<Loss>{{5.0, 5.0, 1}} + readsOfRises(4.5, {3}), 1},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    LossEvents events;
    for (const Loss& loss : c.losses)
      events.note(loss.from, loss.to, loss.lost);
    EXPECT_EQ(events.count(), c.count);
  }
}

// A reset zeroes the count; the run under way at that moment is not counted again, a later one
// is.
TEST(LossEvents, AResetZeroesTheCountAndTheRunUnderWayIsNotCountedAgain)
{
  LossEvents events;
  for (const Loss& loss : everyTurn(0.0, 2.0))
    events.note(loss.from, loss.to, loss.lost);
  ASSERT_EQ(events.count(), 1);
  events.reset();
  EXPECT_EQ(events.count(), 0);
  for (const Loss& loss : everyTurn(2.0, 1.0))
    events.note(loss.from, loss.to, loss.lost);
  EXPECT_EQ(events.count(), 0) << "the run under way at the reset came back";
  events.note(4.5, 4.5, 1);
  EXPECT_EQ(events.count(), 1);
  events.reset();
  events.note(9.0, 9.0, 1);
  EXPECT_EQ(events.count(), 1);
}

} // namespace
} // namespace orvane::srt
