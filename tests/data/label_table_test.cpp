/*
 * Checks that LabelTable numbers labels from 1 in the order they first arrive, compares them byte
 * for byte, and keeps lookup apart from insertion.
 */
#include "data/label_table.h"

#include <gtest/gtest.h>

namespace migrastat {
namespace {

TEST(LabelTable, IssuesIndicesInOrderOfFirstAddition) {
  LabelTable t;
  EXPECT_EQ(t.count(), 0);
  EXPECT_EQ(t.add("Zeta"), 1);
  EXPECT_EQ(t.add("Alpha"), 2);
  EXPECT_EQ(t.add("Zeta"), 1);  // known: same index, nothing added
  EXPECT_EQ(t.add("Mu"), 3);
  EXPECT_EQ(t.count(), 3);
  EXPECT_EQ(*t.labelAt(1), "Zeta");
  EXPECT_EQ(*t.labelAt(2), "Alpha");
  EXPECT_EQ(*t.labelAt(3), "Mu");
}

TEST(LabelTable, ComparesExactBytes) {
  LabelTable t;
  // Near-twins that parsing numbers, folding case or cutting at blanks would merge: "01" is not
  // "1", "a b" is not "a". The empty string gets a number too, so the nine labels take 1 to 9 and
  // the next one 10.
  const char* labels[] = {"Pop1", "pop1", "1", "01", "104", "0104", "a b", "a", ""};
  int expected = 0;
  for (const char* label : labels) EXPECT_EQ(t.add(label), ++expected) << label;
  for (int k = 0; k < expected; ++k) EXPECT_EQ(t.find(labels[k]), k + 1) << labels[k];
  EXPECT_EQ(t.find("POP1"), 0);
  EXPECT_EQ(t.find("001"), 0);
  // Bytes above 127 are labels like any other.
  EXPECT_EQ(t.add("\xe9t\xe9"), expected + 1);
  EXPECT_EQ(t.find("\xe9t\xe9"), expected + 1);
}

TEST(LabelTable, FindNeverAddsAndUnknownIndicesHaveNoLabel) {
  LabelTable t;
  EXPECT_EQ(t.find("x"), 0);
  EXPECT_EQ(t.count(), 0);
  EXPECT_EQ(t.labelAt(1), nullptr);
  t.add("x");
  // find returns 0 for an unknown label, so index 0 must not name one.
  EXPECT_EQ(t.labelAt(0), nullptr);
  EXPECT_EQ(t.labelAt(-1), nullptr);
  EXPECT_EQ(t.labelAt(2), nullptr);
  EXPECT_EQ(*t.labelAt(1), "x");
}

}  // namespace
}  // namespace migrastat
