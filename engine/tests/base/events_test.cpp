/*
 * Checks that EventQueue keeps every push, repeats included, in push order. drain returns them all
 * and empties the queue, so later pushes appear only in the next drain.
 */
#include "base/events.h"

#include <gtest/gtest.h>

namespace kindra {

TEST(EventQueue, DrainsInPushOrderAndLeavesTheQueueEmpty) {
  EventQueue q;
  q.push("history", "D1");
  q.push("render", "D1");
  // A push with one argument drains with an empty second field.
  q.push("docs");
  q.push("history", "D2");
  ASSERT_EQ(q.size(), 4u);

  const std::vector<EngineEvent> want = {
      {"history", "D1"}, {"render", "D1"}, {"docs", ""}, {"history", "D2"}};
  EXPECT_EQ(q.drain(), want);
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(q.drain().empty());
}

TEST(EventQueue, RepeatedEventsAreKeptAndLaterPushesGoToTheNextDrain) {
  EventQueue q;
  q.push("render", "D1");
  q.push("render", "D1");
  EXPECT_EQ(q.drain().size(), 2u);

  q.push("zoom", "D3");
  EXPECT_EQ(q.drain(), (std::vector<EngineEvent>{{"zoom", "D3"}}));
}

}  // namespace kindra
