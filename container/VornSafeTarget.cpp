/*
 * Pairs a CSafeReplace temporary file with a CVornIOWin that writes into it. Open first clears
 * abandoned temporary files of the same name, then attaches the new file in write mode. Commit
 * closes the stream before CSafeReplace puts the file in place, and any failure discards the
 * temporary file. Rollback drops the stream before discarding the file.
 */
#include "container/VornSafeTarget.h"

CVornSafeTarget::~CVornSafeTarget() { Rollback(); }

bool CVornSafeTarget::Open(const std::filesystem::path& target) {
  Rollback();
  if (target.filename().empty()) return false;
  const std::filesystem::path folder = target.parent_path();
  tomelet::RemoveAbandonedTempFiles(folder.empty() ? std::filesystem::path(".") : folder, target.filename().string());
  tomelet::FileHandle file = replace_.Create(target);
  if (!file.IsOpen()) return false;
  auto io = std::make_unique<CVornIOWin>();
  if (!io->Attach(std::move(file), true)) {
    replace_.Discard();
    return false;
  }
  io_ = std::move(io);
  return true;
}

IVornIO* CVornSafeTarget::GetIO() { return io_.get(); }

bool CVornSafeTarget::Commit(const std::atomic<bool>* giveUp) {
  if (!io_) return false;
  // The sync of a large book is the long wait; a give-up during it keeps the old book.
  if (giveUp && (!io_->Flush() || giveUp->load())) {
    Rollback();
    return false;
  }
  const bool closed = io_->Close();
  io_.reset();
  if (!closed) {
    replace_.Discard();
    return false;
  }
  return replace_.Commit();
}

void CVornSafeTarget::Rollback() {
  io_.reset();
  replace_.Discard();
}
