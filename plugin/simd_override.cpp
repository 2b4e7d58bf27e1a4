#include "plugin/simd_override.h"

#include <cstring>

StageForm stage_form_from_text(const char* text) {
  if (text == nullptr) return StageForm::avx2;
  if (std::strcmp(text, "reference") == 0) return StageForm::reference;
  if (std::strcmp(text, "sse2") == 0) return StageForm::sse2;
  return StageForm::avx2;
}
