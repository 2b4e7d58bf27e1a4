/*
 * Builds the list of writer forms that tests loop over, with the baseline one first.
 */
#include "tests/support/form_writer.h"

#include "platform/cpu_features.h"
#include "tests/support/form_writer_impl.h"

// tests/support/form_writer_avx2.cpp; call only where cpu_has_avx2().
testhost::FormWriter* open_form_writer_avx2(JPGSTATE* job);

namespace testhost {

FormWriter::FormWriter() = default;
FormWriter::~FormWriter() = default;

std::vector<WriterForm> writer_forms_here() {
  std::vector<WriterForm> forms{{"baseline", form_writer::open}};
  // Listed only after the CPU check, so looping over the list never runs AVX2 code elsewhere.
  if (cpu_has_avx2()) forms.push_back({"avx2", open_form_writer_avx2});
  return forms;
}

}  // namespace testhost
