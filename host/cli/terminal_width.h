// How wide the terminal on standard error is, so that the progress bar
// stays on one line.
#pragma once

namespace kvhost::cli {

// Columns; from $COLUMNS, else 80, when the terminal cannot be asked.
int terminal_columns() noexcept;

}  // namespace kvhost::cli
