/*
 * Checks OrderedMap<int>, a map from string keys that iterates in the order keys were first set.
 * entriesOf copies its entries through begin and end into key and value pairs, so order and
 * contents compare in one check. The first test covers an empty key, replacement in place,
 * case-sensitive lookup, writing through find and reuse after clear; the second checks order and
 * lookup through growth and reserve.
 */
#include "core/ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vellor {
namespace {

std::vector<std::pair<std::string, int>> entriesOf(const OrderedMap<int>& map) {
  return {map.begin(), map.end()};
}

TEST(OrderedMap, keepsTheOrderOfFirstInsertionAndReplacesInPlace) {
  OrderedMap<int> map;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find("a"), nullptr);
  map.set("b", 1);
  map.set("a", 2);
  map.set("", 3);
  map.set("b", 4);
  // Setting "b" again changes its value to 4 but keeps it first.
  EXPECT_EQ(entriesOf(map), (std::vector<std::pair<std::string, int>>{{"b", 4}, {"a", 2}, {"", 3}}));
  ASSERT_NE(map.find(""), nullptr);
  EXPECT_EQ(*map.find(""), 3);
  EXPECT_TRUE(map.contains("a"));
  EXPECT_FALSE(map.contains("A"));
  *map.find("a") = 5;
  EXPECT_EQ(*map.find("a"), 5);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.contains("b"));
  map.set("c", 6);
  EXPECT_EQ(entriesOf(map), (std::vector<std::pair<std::string, int>>{{"c", 6}}));
}

// Growing rehashes the positions: every key stays findable, in its order, before and after reserve.
TEST(OrderedMap, findsEveryKeyThroughGrowthAndReserve) {
  OrderedMap<int> map;
  for (int i = 0; i < 1000; ++i) map.set("key" + std::to_string(i), i);
  map.reserve(5000);
  for (int i = 1000; i < 3000; ++i) map.set("key" + std::to_string(i), i);
  // Every seventh key, e.g. key7, is set again to its negated value and keeps its place.
  for (int i = 0; i < 3000; i += 7) map.set("key" + std::to_string(i), -i);
  ASSERT_EQ(map.size(), 3000u);
  int position = 0;
  for (const auto& [key, value] : map) {
    EXPECT_EQ(key, "key" + std::to_string(position));
    EXPECT_EQ(value, position % 7 == 0 ? -position : position);
    ++position;
  }
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(map.contains("key" + std::to_string(i))) << i;
  EXPECT_FALSE(map.contains("key3000"));
}

}  // namespace
}  // namespace vellor
