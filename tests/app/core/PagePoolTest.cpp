// The pool that converts pages ahead: results by ticket, admission by the memory
// budget in list order, and an end that drops what has not started.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/PagePool.h"

namespace tomelet {
namespace {

using namespace std::chrono_literals;

// Records which pieces run at once and in which order they start.
struct SWatch {
  std::mutex mutex;
  std::vector<int> started;
  uint64_t cost = 0, peakCost = 0;
  int running = 0, peakRunning = 0;

  CPagePool::Work Piece(int id, uint64_t pieceCost, std::chrono::milliseconds hold) {
    return [this, id, pieceCost, hold] {
      {
        std::lock_guard lock(mutex);
        started.push_back(id);
        cost += pieceCost;
        peakCost = std::max(peakCost, cost);
        peakRunning = std::max(peakRunning, ++running);
      }
      std::this_thread::sleep_for(hold);
      std::lock_guard lock(mutex);
      cost -= pieceCost;
      --running;
      return id * 10;
    };
  }
};

TEST(PagePool, ResultsComeBackByTicketWhateverFinishesFirst) {
  for (size_t workers : {0, 1, 8}) {
    CPagePool pool(workers, 1000);
    SWatch watch;
    // Early pieces hold longest, so later ones end first.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pool.Add(1, watch.Piece(i, 1, std::chrono::milliseconds(12 - i))), size_t(i));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pool.Take(static_cast<size_t>(i)), i * 10) << workers;
    EXPECT_EQ(watch.started.size(), 12u);
    if (workers == 8) {
      EXPECT_GT(pool.PeakRunning(), 1u);
    } else {
      EXPECT_EQ(watch.peakRunning, 1);
    }
  }
}

TEST(PagePool, TheBudgetBoundsWhatRunsAtOnceAndPiecesStartInOrder) {
  struct Case {
    std::vector<uint64_t> costs;
    uint64_t budget;
    int mostAtOnce;  // the most pieces that may run together
    // Whether the starts are seen in order: an oversized piece runs alone, so nothing
    // behind it may start before it, nor beside it.
    bool oversized = false;
  };
  const Case cases[] = {
      {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 10, 3},
      {{4, 4, 4, 4, 4, 4, 4, 4}, 8, 2},
      // A piece over the whole budget still runs, alone.
      {{2, 50, 2, 2, 50, 2}, 10, 3, true},
      {{50, 50, 50}, 10, 1, true},
      // Free pieces (nothing to decode) never wait for memory, only for workers.
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 8},
  };
  for (const Case& c : cases) {
    SWatch watch;
    {
      CPagePool pool(8, c.budget);
      for (size_t i = 0; i < c.costs.size(); ++i) pool.Add(c.costs[i], watch.Piece(static_cast<int>(i), c.costs[i], 5ms));
      for (size_t i = 0; i < c.costs.size(); ++i) pool.Take(i);
      EXPECT_EQ(watch.peakCost, pool.PeakCost());
    }
    uint64_t largest = 0;
    for (uint64_t cost : c.costs) largest = std::max(largest, cost);
    EXPECT_LE(watch.peakCost, std::max(c.budget, largest)) << c.budget;
    EXPECT_LE(watch.peakRunning, c.mostAtOnce) << c.budget;
    for (size_t i = 0; c.oversized && i < c.costs.size(); ++i) {
      if (c.costs[i] > c.budget) {
        EXPECT_EQ(watch.started[i], static_cast<int>(i));
      }
    }
    EXPECT_EQ(watch.started.size(), c.costs.size());
  }
}

TEST(PagePool, AThrowingPieceGivesMinusOneAndTheOthersGoOn) {
  CPagePool pool(4, 100);
  pool.Add(1, [] { return 1; });
  pool.Add(1, []() -> int { throw std::runtime_error("no"); });
  pool.Add(1, [] { return 3; });
  EXPECT_EQ(pool.Take(0), 1);
  EXPECT_EQ(pool.Take(1), -1);
  EXPECT_EQ(pool.Take(2), 3);
  EXPECT_EQ(pool.Take(7), -1);
}

TEST(PagePool, EndingDropsPiecesNotStartedAndWaitsForRunningOnes) {
  std::atomic<int> ran{0}, finished{0};
  {
    CPagePool pool(2, 100);
    for (int i = 0; i < 40; ++i)
      pool.Add(1, [&] {
        ++ran;
        // Long enough that the pool's end comes while these run, even on a loaded machine.
        std::this_thread::sleep_for(200ms);
        ++finished;
        return 0;
      });
    pool.Take(0);
  }
  // Two were running when the pool ended, perhaps two more had just started.
  EXPECT_LE(ran.load(), 6);
  EXPECT_EQ(finished.load(), ran.load());
}

}  // namespace
}  // namespace tomelet

namespace tomelet {
namespace {

// A piece running alone may borrow the rest of the machine's cores for threads of its
// own, which pieces starting meanwhile then find taken; with a piece running on every
// core, none are left (a decode then runs on its own thread only).
TEST(PagePool, CoresLeftFreeAreTheCoresNoPieceTakesOrBorrowed) {
  const size_t cores = DefaultWorkerCount();
  {
    CPagePool pool(1, 1000);
    const size_t ticket = pool.Add(1, [&pool] {
      const size_t borrowed = pool.BorrowFreeCores();
      const size_t leftWhileLent = pool.CoresLeftFree();
      pool.ReturnCores(borrowed);
      return static_cast<int>(borrowed * 100 + leftWhileLent * 10 + pool.CoresLeftFree());
    });
    EXPECT_EQ(static_cast<size_t>(pool.Take(ticket)), (cores - 1) * 100 + 0 * 10 + (cores - 1));
  }
  CPagePool pool(cores, 1000);
  std::atomic<size_t> started{0}, looked{0};
  std::vector<size_t> tickets;
  for (size_t i = 0; i < cores; ++i)
    tickets.push_back(pool.Add(1, [&] {
      // Every piece looks while all run.
      ++started;
      while (started.load() < cores) std::this_thread::yield();
      const int left = static_cast<int>(pool.CoresLeftFree());
      ++looked;
      while (looked.load() < cores) std::this_thread::yield();
      return left;
    }));
  for (size_t t : tickets) EXPECT_EQ(pool.Take(t), 0);
  EXPECT_EQ(pool.CoresLeftFree(), cores);
}

}  // namespace
}  // namespace tomelet
