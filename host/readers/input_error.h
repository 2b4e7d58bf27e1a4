// Why an input cannot be converted. Readers throw it; the job runner turns
// it into an input failure naming the file.
#pragma once

#include <stdexcept>
#include <string>

namespace kvhost {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kvhost
