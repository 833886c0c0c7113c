// The book of a job, made by the container writer.
#include <memory>

#include "app/Files.h"
#include "app/JobBackend.h"
#include "container/VornBook.h"
#include "container/VornSafeTarget.h"

namespace tomelet {

namespace {

// Builds a book on the container writer: the pages go into root_'s tree, and at Commit that tree
// is written into target_.
class CVornBookBuilder : public IBookBuilder {
 public:
  bool Open(const std::filesystem::path& target) override { return target_.Open(target); }

  bool Begin(const SBookSetup& setup) override {
    root_.nDirection = setup.direction;
    root_.bEncrypt = setup.scramble;
    // giveUp is also kept so Commit can hand it to the target.
    root_.pGiveUp = giveUp_ = setup.giveUp;
    SVornBookInfo info;
    std::u16string* texts[] = {&info.sTitle, &info.sISBN,      &info.sWriter, &info.sPublisher, &info.sDate,
                               &info.sGenre, &info.sCopyright, &info.sLink,   &info.sMaker,     &info.sComment};
    // The i-th entry of setup.info fills the i-th field listed: the title first, the comment
    // tenth.
    for (size_t i = 0; i < setup.info.size(); ++i) *texts[i] = setup.info[i];
    root_.info = info;
    Guid id;
    id.bytes = setup.installId;
    return root_.CreateContainerTree(id);
  }

  bool AddPage(const std::filesystem::path& file, std::u16string_view storedName) override {
    auto page = std::make_unique<CVornChunk_File>();
    if (!IsRegularFile(file) || !page->Open(file)) {
      // A page of 4 GiB or more is refused by the writer; the job refuses the book.
      int64_t size = GetFileSizeByPath(file);
      // Only a page too large for the writer adds to refusedBytes_, so PlannedSize shows the
      // oversize book.
      if (size > 0 && static_cast<uint64_t>(size) > kVornMaxSize) refusedBytes_ += static_cast<uint64_t>(size);
      return false;
    }
    uint64_t size = page->nDataSize;
    if (!root_.AddPageChunk(storedName, std::move(page))) {
      // A page the tree refused still counts as header plus data.
      refusedBytes_ += kVornHeaderSize + size;
      return false;
    }
    return true;
  }

  // The tree as measured plus refused bytes: a 10 MB tree and one refused 5 GiB page plan over 5
  // GiB.
  uint64_t PlannedSize() const override { return root_.MeasureSize() + refusedBytes_; }

  bool Commit() override {
    changedPage_ = -1;
    bool ok = root_.WriteContainer(target_.GetIO()) && target_.Commit(giveUp_);
    if (!ok) {
      target_.Rollback();
      if (root_.pBody) {
        const auto& pages = root_.pBody->arrChild;
        // Records the index of the first page whose source failed; it stays -1 when none did.
        for (size_t i = 0; i < pages.size() && changedPage_ < 0; ++i) {
          auto* page = dynamic_cast<const CVornChunk_File*>(pages[i].get());
          if (page && page->SourceFailed()) changedPage_ = static_cast<int64_t>(i);
        }
      }
    }
    // Page files are closed with the tree before the caller removes its intermediates.
    root_.FreeAttributes();
    // The tree is freed whether the commit succeeded or not.
    root_.FreeChildren();
    return ok;
  }

  void Rollback() override { target_.Rollback(); }

  int64_t ChangedPage() const override { return changedPage_; }

 private:
  CVornSafeTarget target_;
  CVornChunk_ZBK root_;
  uint64_t refusedBytes_ = 0;
  int64_t changedPage_ = -1;
  const std::atomic<bool>* giveUp_ = nullptr;
};

}  // namespace

std::unique_ptr<IBookBuilder> MakeVornBookBuilder() { return std::make_unique<CVornBookBuilder>(); }

}  // namespace tomelet
