// The BitWriter and the block coder of each instruction-set form this
// machine runs (platform/isa_form.h) behind one interface, so that the same
// cases go through every form: the baseline one, and the AVX2 one (with
// BMI2) where cpu_has_avx2().
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct CoderTables;
struct JPGSTATE;

namespace testhost {

// One BitWriter on a job, with its cursor held between calls.
class FormWriter {
 public:
  // Out of line, so that no file of a form compiles them.
  FormWriter();
  virtual ~FormWriter();
  // BitWriter::add, emit and put on the cursor (bits wider than the form's
  // Word are not allowed).
  virtual void add(uint64_t bits, uint32_t count) = 0;
  virtual void emit() = 0;
  virtual void put(uint64_t bits, uint32_t count) = 0;
  // code_sparse_block on q, row-major or in zigzag order, with its mask.
  virtual void code_block(const int16_t* q, uint64_t mask, bool zigzag, const CoderTables& tables,
                          int32_t& predictor) = 0;
  // The writer's drain and sync, the cursor stored before and taken after.
  virtual void drain(bool partial) = 0;
  virtual void sync() = 0;
};

struct WriterForm {
  const char* name;
  FormWriter* (*open)(JPGSTATE* job);
};

std::vector<WriterForm> writer_forms_here();

inline std::unique_ptr<FormWriter> open_writer(const WriterForm& form, JPGSTATE* job) {
  return std::unique_ptr<FormWriter>(form.open(job));
}

}  // namespace testhost
