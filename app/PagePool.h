#pragma once
// Worker threads that run pieces of work ahead of the one who waits for them, in the
// order they were added. Each piece states the memory it needs while it runs; a piece
// starts only while the pieces running, itself included, stay within the budget, or
// when nothing else runs (so one piece larger than the budget still runs, alone).
// Pieces start strictly in order: a large one at the front holds back the ones
// behind it rather than being overtaken for ever.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tomelet {

// Half the machine's physical memory; what a conversion job may hold at once.
uint64_t DefaultMemoryBudget();
// One worker per core (at least one).
size_t DefaultWorkerCount();

class CPagePool {
 public:
  using Work = std::function<int()>;

  // workers of 0 runs every piece on the thread that takes it.
  CPagePool(size_t workers, uint64_t budget);
  // Drops the pieces that have not started and waits for those that have.
  ~CPagePool();
  CPagePool(const CPagePool&) = delete;
  CPagePool& operator=(const CPagePool&) = delete;

  // Queues a piece; its ticket is the number of pieces added before it.
  size_t Add(uint64_t cost, Work work);
  // What a piece gives when memory ran out in it (it threw std::bad_alloc).
  static constexpr int kOutOfMemory = -2;

  // Waits for the piece to end and gives its result. A piece that throws gives -1, or
  // kOutOfMemory.
  int Take(size_t ticket);
  size_t Added() const;
  // The largest sum of costs that ever ran at once, and of pieces at once.
  uint64_t PeakCost() const;
  size_t PeakRunning() const;
  size_t Workers() const { return threads_.size(); }
  // The machine's cores that no running piece takes (each running piece takes one) and
  // no piece has borrowed.
  size_t CoresLeftFree() const;
  // Borrows every core left free, for threads of the caller's own; gives the count.
  // Whoever borrows gives them back (ReturnCores) when its threads are done, so pieces
  // starting meanwhile find them taken.
  size_t BorrowFreeCores();
  void ReturnCores(size_t cores);

 private:
  struct Piece {
    uint64_t cost = 0;
    Work work;
    bool done = false;
    int result = 0;
  };
  void Serve();
  bool MayStart() const;
  // CoresLeftFree, with the lock held.
  size_t FreeCores() const;
  void RunPiece(std::unique_lock<std::mutex>& lock, size_t ticket);

  const uint64_t budget_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;
  size_t next_ = 0;  // the first piece not started
  uint64_t used_ = 0;
  size_t running_ = 0;
  size_t lent_ = 0;
  uint64_t peakCost_ = 0;
  size_t peakRunning_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tomelet
