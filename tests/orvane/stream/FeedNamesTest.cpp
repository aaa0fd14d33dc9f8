/*
 * Tests a registry that gives each owner pointer a display name built from the base it asks for.
 * The first holder of a base gets it bare and later holders get " 2", " 3" and so on. Claiming
 * again with the same base keeps the name, and claiming with a new base gives up the old one. A
 * released number goes to the next new claim, while names already handed out stay as they are.
 */
#include "orvane/stream/FeedNames.h"

#include <gtest/gtest.h>

namespace orvane::stream
{
namespace
{

class FeedNamesTest : public ::testing::Test
{
protected:
  // A fresh registry per test, so claims from one test never collide with another's.
  FeedNames names;
  // Stand-ins for plug-in instances: only their addresses matter.
  int a = 0, b = 0, c = 0, d = 0;
};

TEST_F(FeedNamesTest, NumbersFromTwoAndKeepsANameWhileAskedWithTheSameBase)
{
  EXPECT_EQ(names.claim(&a, "Orvane"), "Orvane");
  // Numbering starts at 2: the bare base counts as the first.
  EXPECT_EQ(names.claim(&b, "Orvane"), "Orvane 2");
  EXPECT_EQ(names.claim(&c, "Orvane"), "Orvane 3");
  // Asking again on every tick changes nothing.
  EXPECT_EQ(names.claim(&a, "Orvane"), "Orvane");
  EXPECT_EQ(names.claim(&c, "Orvane"), "Orvane 3");
}

TEST_F(FeedNamesTest, AFreedNumberGoesToTheNextNewClaim)
{
  names.claim(&a, "Orvane");
  names.claim(&b, "Orvane");
  names.claim(&c, "Orvane");
  names.release(&b);
  // b's release freed 2, so d gets it; b then comes back as a new claim and takes 4, since bare, 2
  // and 3 are held.
  EXPECT_EQ(names.claim(&d, "Orvane"), "Orvane 2");
  EXPECT_EQ(names.claim(&b, "Orvane"), "Orvane 4");
}

TEST_F(FeedNamesTest, ClosingTheFirstRenamesNoOneAndItsNameIsBackOnlyWhileFree)
{
  names.claim(&a, "Orvane");
  names.claim(&b, "Orvane");
  names.release(&a);
  // b keeps its number even though the bare name is free.
  EXPECT_EQ(names.claim(&b, "Orvane"), "Orvane 2");
  EXPECT_EQ(names.claim(&a, "Orvane"), "Orvane");

  names.release(&a);
  EXPECT_EQ(names.claim(&c, "Orvane"), "Orvane");
  // c took the bare name first, and 2 is still b's, so a gets 3.
  EXPECT_EQ(names.claim(&a, "Orvane"), "Orvane 3");
}

TEST_F(FeedNamesTest, ANewBaseClaimsAfreshAndReleasesTheOldName)
{
  names.claim(&a, "Orvane");
  EXPECT_EQ(names.claim(&a, "Desk"), "Desk");
  // a's switch to "Desk" gave up "Orvane", so b gets it bare.
  EXPECT_EQ(names.claim(&b, "Orvane"), "Orvane");
}

TEST_F(FeedNamesTest, ANumberedNameClashesWithALiteralBase)
{
  names.claim(&a, "Orvane");
  names.claim(&b, "Orvane");
  // b holds "Orvane 2", so c's literal base clashes with it and gets a suffix of its own.
  EXPECT_EQ(names.claim(&c, "Orvane 2"), "Orvane 2 2");
  // Names compare byte for byte.
  EXPECT_EQ(names.claim(&d, "orvane"), "orvane");
}

TEST_F(FeedNamesTest, SharedWhenAnotherOwnerHasTheSameBase)
{
  // An owner that never claimed is not shared either.
  EXPECT_FALSE(names.shared(&a));
  names.claim(&a, "Orvane");
  EXPECT_FALSE(names.shared(&a));
  names.claim(&b, "Orvane");
  names.claim(&c, "Desk");
  EXPECT_TRUE(names.shared(&a));
  EXPECT_TRUE(names.shared(&b));
  EXPECT_FALSE(names.shared(&c));
  EXPECT_FALSE(names.shared(&d));
  names.release(&b);
  EXPECT_FALSE(names.shared(&a));
  names.release(&b); // releasing twice is harmless
}

TEST(FeedNamesProcessTest, IsOneRegistryPerProcess)
{
  int owner = 0;
  FeedNames& registry = FeedNames::process();
  EXPECT_EQ(&registry, &FeedNames::process());
  const std::string name = registry.claim(&owner, "Orvane process test");
  EXPECT_EQ(FeedNames::process().claim(&owner, "Orvane process test"), name);
  // Leaves the process-wide registry without this stack owner's claim.
  registry.release(&owner);
}

} // namespace
} // namespace orvane::stream
