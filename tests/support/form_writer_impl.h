// FormWriter over the BitWriter and block coder of the form the including
// file is compiled for (tests/support/form_writer.cpp, form_writer_avx2.cpp).
#pragma once

#include "coding/sparse_block_coder.h"
#include "platform/isa_form.h"
#include "stream/bit_writer.h"
#include "tests/support/form_writer.h"

// The form is part of each symbol's name, so the baseline and AVX2 copies can be linked into one
// program.
inline namespace KVJF_FORM {
namespace form_writer {

class Writer final : public testhost::FormWriter {
 public:
  explicit Writer(JPGSTATE* job) : writer_(job), cursor_(writer_.cursor()) {}

  void add(uint64_t bits, uint32_t count) override {
    BitWriter::add(cursor_, static_cast<BitWriter::Word>(bits), count);
  }
  void emit() override { BitWriter::emit(cursor_); }
  void put(uint64_t bits, uint32_t count) override {
    BitWriter::put(cursor_, static_cast<BitWriter::Word>(bits), count);
  }
  void code_block(const int16_t* q, uint64_t mask, bool zigzag, const CoderTables& tables,
                  int32_t& predictor) override {
    // The order is a template argument, so the run-time flag picks one of two instantiations.
    if (zigzag) {
      code_sparse_block<CoefficientOrder::zigzag>(q, mask, tables, predictor, cursor_);
    } else {
      code_sparse_block<CoefficientOrder::natural>(q, mask, tables, predictor, cursor_);
    }
  }
  void drain(bool partial) override {
    // Earlier codes moved only cursor_, so the writer must get it first; reloading it afterwards
    // keeps later codes from continuing at a stale position.
    writer_.store(cursor_);
    writer_.drain(partial);
    cursor_ = writer_.cursor();
  }
  void sync() override {
    writer_.store(cursor_);
    writer_.sync();
    cursor_ = writer_.cursor();
  }

 private:
  // Must stay declared before cursor_, which is initialised from it.
  BitWriter writer_;
  BitWriter::Cursor cursor_;
};

// The caller owns the result; open_writer wraps it in a unique_ptr.
inline testhost::FormWriter* open(JPGSTATE* job) { return new Writer(job); }

}  // namespace form_writer
}  // namespace KVJF_FORM
