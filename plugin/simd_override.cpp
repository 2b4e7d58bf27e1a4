#include "plugin/simd_override.h"

namespace {

// Letters in either case: "REFERENCE" means what "reference" does. By hand,
// since the C library's case-blind compare is spelt differently on Windows.
bool is_word(const char* text, const char* lower_case_word) {
  for (; *lower_case_word != '\0'; ++text, ++lower_case_word) {
    const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *lower_case_word) return false;
  }
  return *text == '\0';
}

}  // namespace

StageForm stage_form_from_text(const char* text) {
  if (text == nullptr) return StageForm::avx2;
  if (is_word(text, "reference")) return StageForm::reference;
  if (is_word(text, "sse2")) return StageForm::sse2;
  return StageForm::avx2;
}
