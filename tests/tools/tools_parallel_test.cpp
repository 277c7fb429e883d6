// The builder's pipeline: blocks read in order, encoded on several threads,
// written in order. Catches a writer that takes a block before it is
// encoded or out of order, a window that lets more blocks in than it holds,
// a scheduler that does not give the costliest waiting block out first, and
// an error that is lost or lets the work go on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "common/Parallel.h"

namespace anz::tools::test {
namespace {

struct Item {
  int Number = -1;
  std::uint64_t Cost = 0;
  bool Transformed = false;
};

TEST(Pipeline, ConsumesEveryItemOnceInProducedOrderWithinTheWindow) {
  for (unsigned threads : {1u, 2u, 5u}) {
    for (std::size_t window : {1u, 3u, 8u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, window " + std::to_string(window));
      const int count = 40;
      std::vector<Item> slots(window);
      std::vector<int> consumed;
      std::atomic<int> transforms{0};
      std::atomic<int> inFlight{0};
      int mostInFlight = 0;
      int next = 0;
      bool workerOutOfRange = false;
      PipelineSteps steps;
      steps.Produce = [&](std::size_t slot) {
        if (next == count) return false;
        EXPECT_EQ(slots[slot].Number, -1) << "slot " << slot << " reused before it was consumed";
        slots[slot] = {next, std::uint64_t(next % 7), false};
        ++next;
        mostInFlight = std::max(mostInFlight, ++inFlight);
        return true;
      };
      steps.Transform = [&](std::size_t slot, unsigned worker) {
        if (worker >= threads) workerOutOfRange = true;
        // Uneven work, so that later items often finish first.
        usleep(200 * (slots[slot].Number % 5));
        slots[slot].Transformed = true;
        ++transforms;
      };
      steps.Consume = [&](std::size_t slot) {
        EXPECT_TRUE(slots[slot].Transformed) << "item " << slots[slot].Number << " consumed before its work";
        consumed.push_back(slots[slot].Number);
        slots[slot] = Item{};
        --inFlight;
      };
      steps.Cost = [&](std::size_t slot) { return slots[slot].Cost; };
      RunPipeline(threads, window, steps);

      std::vector<int> expected(count);
      for (int i = 0; i < count; ++i) expected[i] = i;
      EXPECT_EQ(consumed, expected);
      EXPECT_EQ(transforms, count);
      EXPECT_LE(mostInFlight, int(window));
      EXPECT_FALSE(workerOutOfRange);
    }
  }
}

TEST(Pipeline, NoItemsIsNoWork) {
  PipelineSteps steps;
  int calls = 0;
  steps.Produce = [&](std::size_t) { ++calls; return false; };
  steps.Transform = [&](std::size_t, unsigned) { ADD_FAILURE() << "transformed nothing"; };
  steps.Consume = [&](std::size_t) { ADD_FAILURE() << "consumed nothing"; };
  RunPipeline(2, 4, steps);
  EXPECT_EQ(calls, 1);
}

// One worker, held on the first item it takes until every item is
// produced: it then takes the others costliest first, of equal cost the
// oldest first.
TEST(Pipeline, GivesOutTheCostliestWaitingItemFirst) {
  const std::vector<std::uint64_t> costs = {5, 1, 9, 3, 9, 0, 4};
  // One slot more than items, so that the end is known while an item is held.
  std::vector<Item> slots(costs.size() + 1);
  std::vector<int> order;
  std::atomic<bool> allProduced{false};
  std::size_t next = 0;
  PipelineSteps steps;
  steps.Produce = [&](std::size_t slot) {
    if (next == costs.size()) {
      allProduced = true;
      return false;
    }
    slots[slot] = {int(next), costs[next], false};
    ++next;
    return true;
  };
  steps.Transform = [&](std::size_t slot, unsigned) {
    order.push_back(slots[slot].Number);  // one worker: no lock needed
    if (order.size() == 1)
      while (!allProduced) usleep(1000);
  };
  steps.Consume = [](std::size_t) {};
  steps.Cost = [&](std::size_t slot) { return slots[slot].Cost; };
  RunPipeline(1, slots.size(), steps);

  ASSERT_EQ(order.size(), costs.size());
  std::vector<int> rest;
  for (int number : {2, 4, 0, 6, 3, 1, 5})  // by cost, then age
    if (number != order[0]) rest.push_back(number);
  EXPECT_EQ(std::vector<int>(order.begin() + 1, order.end()), rest) << "first taken: " << order[0];
}

// An exception in any step stops the pipeline: it comes out of RunPipeline,
// no item after the failing one is consumed, and nothing more is produced
// once the failure is seen.
TEST(Pipeline, AnErrorInAnyStepStopsTheWorkAndIsThrown) {
  enum class Step { Produce, Transform, Consume };
  for (Step failing : {Step::Produce, Step::Transform, Step::Consume}) {
    for (unsigned threads : {1u, 3u}) {
      SCOPED_TRACE("step " + std::to_string(int(failing)) + ", " + std::to_string(threads) + " threads");
      const int failAt = 10;
      const std::size_t window = 4;
      std::vector<int> slots(window, -1);
      std::vector<int> consumed;
      int produced = 0;
      PipelineSteps steps;
      steps.Produce = [&](std::size_t slot) {
        if (failing == Step::Produce && produced == failAt) throw std::runtime_error("produce failed");
        if (produced == 1000) return false;
        slots[slot] = produced++;
        return true;
      };
      steps.Transform = [&](std::size_t slot, unsigned) {
        if (failing == Step::Transform && slots[slot] == failAt) throw std::runtime_error("transform failed");
      };
      steps.Consume = [&](std::size_t slot) {
        if (failing == Step::Consume && slots[slot] == failAt) throw std::runtime_error("consume failed");
        consumed.push_back(slots[slot]);
      };
      try {
        RunPipeline(threads, window, steps);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        const char* expected[] = {"produce failed", "transform failed", "consume failed"};
        EXPECT_STREQ(e.what(), expected[int(failing)]);
      }
      ASSERT_LE(consumed.size(), std::size_t(failAt));
      for (std::size_t i = 0; i < consumed.size(); ++i) EXPECT_EQ(consumed[i], int(i));
      EXPECT_LE(produced, failAt + int(window)) << "production went on after the failure";
    }
  }
}

}  // namespace
}  // namespace anz::tools::test
