/*
 * Runs pieces of work on a fixed set of threads, starting them strictly in the order Add numbered
 * them. A piece may start only while the summed cost of the running pieces leaves room for its own
 * within the budget. When nothing runs, a piece starts anyway, so a piece dearer than the whole
 * budget runs alone. All state sits behind one mutex, and one condition variable wakes workers and
 * takers on every change. Take waits for a ticket's result, and when there are no threads it runs
 * the pieces itself.
 */
#include "app/PagePool.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <system_error>

namespace tomelet {

uint64_t DefaultMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  // Half the physical memory, so a 16 GiB machine gives 8 GiB. 1 GiB is used when sysconf cannot
  // tell.
  if (pages <= 0 || pageSize <= 0) return 1ull << 30;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

// hardware_concurrency may return 0; at least one is kept.
size_t DefaultWorkerCount() { return std::max(1u, std::thread::hardware_concurrency()); }

CPagePool::CPagePool(size_t workers, uint64_t budget) : budget_(budget) {
  for (size_t i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked (none at all: Take runs each piece itself).
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

CPagePool::~CPagePool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

size_t CPagePool::Add(uint64_t cost, Work work) {
  size_t ticket;
  {
    std::lock_guard lock(mutex_);
    ticket = pieces_.size();
    pieces_.push_back(Piece{cost, std::move(work)});
  }
  changed_.notify_all();
  return ticket;
}

bool CPagePool::MayStart() const {
  if (next_ >= pieces_.size()) return false;
  const uint64_t cost = pieces_[next_].cost;
  // Only pieces_[next_] is looked at, so a cheap piece waits behind a dear one. The "used_ <=
  // budget_" test keeps the unsigned subtraction from wrapping while the lone-piece rule has used_
  // above budget_.
  return running_ == 0 || (used_ <= budget_ && cost <= budget_ - used_);
}

void CPagePool::RunPiece(std::unique_lock<std::mutex>& lock, size_t ticket) {
  Piece& piece = pieces_[ticket];
  ++next_;
  used_ += piece.cost;
  ++running_;
  peakCost_ = std::max(peakCost_, used_);
  peakRunning_ = std::max(peakRunning_, running_);
  Work work = std::move(piece.work);
  lock.unlock();
  int result;
  try {
    result = work();
  } catch (const std::bad_alloc&) {
    // Every failure becomes a result, so the worker survives and Take always gets a value.
    result = kOutOfMemory;
  } catch (...) {
    result = -1;
  }
  work = nullptr;  // whatever it holds goes before the piece counts as done
  lock.lock();
  // The deque only grows at its end: the reference still stands.
  piece.result = result;
  piece.done = true;
  used_ -= piece.cost;
  --running_;
  changed_.notify_all();
}

void CPagePool::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || MayStart(); });
    if (closing_) return;
    RunPiece(lock, next_);
  }
}

int CPagePool::Take(size_t ticket) {
  std::unique_lock lock(mutex_);
  // A ticket never handed out gives -1, the same value as a piece that threw.
  if (ticket >= pieces_.size()) return -1;
  if (threads_.empty()) {
    // No workers: the pieces before this one were taken already, in order.
    while (next_ <= ticket) RunPiece(lock, next_);
  }
  changed_.wait(lock, [&] { return pieces_[ticket].done; });
  return pieces_[ticket].result;
}

size_t CPagePool::Added() const {
  std::lock_guard lock(mutex_);
  return pieces_.size();
}

uint64_t CPagePool::PeakCost() const {
  std::lock_guard lock(mutex_);
  return peakCost_;
}

size_t CPagePool::FreeCores() const {
  const size_t cores = DefaultWorkerCount();
  // For example, 8 cores with 3 pieces running and 2 cores lent leave 3. The result never goes
  // below 0.
  return cores > running_ + lent_ ? cores - running_ - lent_ : 0;
}

size_t CPagePool::CoresLeftFree() const {
  std::lock_guard lock(mutex_);
  return FreeCores();
}

size_t CPagePool::BorrowFreeCores() {
  std::lock_guard lock(mutex_);
  const size_t free = FreeCores();
  // All free cores go to one borrower at once, so a second borrower gets 0 until some are
  // returned.
  lent_ += free;
  return free;
}

void CPagePool::ReturnCores(size_t cores) {
  std::lock_guard lock(mutex_);
  // The min clamps, so returning more than was lent leaves 0 instead of wrapping.
  lent_ -= std::min(lent_, cores);
}

size_t CPagePool::PeakRunning() const {
  std::lock_guard lock(mutex_);
  return peakRunning_;
}

}  // namespace tomelet
