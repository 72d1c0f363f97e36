// A record handed to the library in a heap block of exactly its size. ASan's
// allocator poisons the bytes after the block, so a library read or write past
// the record is reported, although the checks that build the records are
// compiled without ASan (their own stack variables have no red zones).
#pragma once

#include <memory>

namespace kvfuzz {

template <typename Record>
class HeapRecord {
 public:
  explicit HeapRecord(const Record &value) : block_(new Record(value)) {}
  Record *get() const { return block_.get(); }
  Record &operator*() const { return *block_; }

 private:
  std::unique_ptr<Record> block_;
};

}  // namespace kvfuzz
