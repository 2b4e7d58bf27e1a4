#include "host/job_runner.h"

#include <algorithm>
#include <exception>
#include <new>

#include "host/cancellation.h"
#include "host/job_notes.h"
#include "host/readers/byte_source.h"
#include "host/readers/input_error.h"
#include "host/readers/open_image.h"

namespace kvhost {
namespace {

JobResult failure(Outcome outcome, std::string message) {
  JobResult result;
  result.outcome = outcome;
  result.message = std::move(message);
  return result;
}

// Why begin failed, from the plug-in's reports and our own output.
JobResult begin_failure(const std::vector<PluginReport>& reports, const OutputFile& output) {
  // Without a report, a failure the output recorded itself explains more than the plug-in's null
  // job, so it is preferred.
  if (reports.empty()) {
    if (output.failed()) return failure(Outcome::output_error, output.name() + ": " + output.failure());
    return failure(Outcome::plugin_error, output.name() + ": the plug-in could not begin the job");
  }
  // Only the first report sets the outcome and message. The output's own reason is added for an
  // open error alone.
  const PluginReport& first = reports.front();
  std::string message = describe(first);
  if (first.code == XDL_ERR_OPEN && output.failed()) message += ": " + output.failure();
  return failure(outcome_of(first.code), message);
}

// Hands the rows over; the outcome of the job so far.
JobResult deliver_rows(HostSession& session, XDLJOB job, ImageReader& reader, JobProgress& progress,
                       const JobSettings& settings) {
  const uint32_t rows = rows_within_block_limit(settings.rows_per_block, static_cast<uint32_t>(reader.stride()));
  while (true) {
    const BlockView block = reader.next_block(rows);
    // An empty block is the reader's sign that no rows are left.
    if (block.count == 0) return {};
    const int32_t result =
        session.exports().write_block(job, block.count, block.stride, block.rows, progress.record());
    // Tested before the general refusal, so that a cancelled job is not reported as a plug-in
    // error, whatever code the plug-in returned.
    if (result == XDL_BLOCK_CANCELLED || progress.cancelled()) return {Outcome::cancelled, "cancelled"};
    if (result != XDL_BLOCK_OK) {
      return failure(Outcome::plugin_error, "the plug-in refused a block of rows (result " +
                                                std::to_string(result) + ")");
    }
    // Ctrl-C between two progress reports ends the job just as well.
    if (cancel_requested()) return {Outcome::cancelled, "cancelled"};
  }
}

}  // namespace

// Takes the smaller of the wanted rows and those that fit max_block_bytes, but at least one. With
// 64 wanted, room for 10 gives 10; a stride above the limit gives 0 fitting rows, raised to 1, so
// that single row may exceed the limit. A zero stride skips the division.
uint32_t rows_within_block_limit(uint32_t rows_per_block, uint32_t stride) {
  const uint64_t fitting = stride == 0 ? rows_per_block : max_block_bytes / stride;
  return static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(rows_per_block, fitting)));
}

JobResult run_job(HostSession& session, const std::string& input_name, ImageReader& reader,
                  OutputFile& output, const OptionBlock& options, const JobSettings& settings) {
  const ImageFormat& format = reader.format();
  if (cancel_requested()) return failure(Outcome::cancelled, output.name() + ": cancelled");

  std::vector<std::string> notes = prepare_output(format, settings.keep_metadata, settings.removed_metadata, output);
  std::vector<PluginReport> reports;
  XDLJOB job = session.begin(output, reader.bitmap_info(), options, reports);
  if (job == nullptr) {
    output.discard();
    return begin_failure(reports, output);
  }

  if (settings.progress.on_begin) {
    settings.progress.on_begin(uint64_t(static_cast<uint32_t>(format.width)) * static_cast<uint32_t>(format.height));
  }
  JobResult result;
  JobProgress progress(settings.progress,
                       uint64_t(reader.stride()) * static_cast<uint64_t>(format.height));
  if (!reports.empty()) {
    // The job began, but something went wrong on the way (a short header
    // write): the file is not worth finishing.
    result = begin_failure(reports, output);
  } else {
    try {
      result = deliver_rows(session, job, reader, progress, settings);
      if (result.outcome != Outcome::ok) result.message = output.name() + ": " + result.message;
    } catch (const InputError& error) {
      result = failure(Outcome::input_error, input_name + ": " + error.what());
    } catch (const std::bad_alloc&) {
      result = failure(Outcome::internal_error, input_name + ": out of memory");
    } catch (const std::exception& error) {
      result = failure(Outcome::internal_error, input_name + ": " + error.what());
    }
  }

  // A begun job is always ended, cancelled or not: it closes the output.
  // A plug-in that says the end failed, or leaves its output open, has not
  // finished the file (no trailer, perhaps no last rows): it is not kept.
  XDLENDINFO end{};
  const bool ended = session.exports().end_write(job, &end) != 0;
  const bool left_open = output.is_open();
  output.close_if_open();
  if (result.outcome == Outcome::ok && (!ended || left_open)) {
    result = failure(Outcome::plugin_error, output.name() + (ended ? ": the plug-in left the output open at the end"
                                                                   : ": the plug-in could not end the job"));
  }
  if (result.outcome == Outcome::ok && !output.commit()) {
    result = failure(Outcome::output_error, output.name() + ": " + output.failure());
  }

  if (result.outcome != Outcome::ok) {
    output.discard();
    return result;
  }
  result.file_size = end.file_size;
  result.width = format.width;
  result.height = format.height;
  result.bitmap_form = bitmap_form(format);
  // Readers add notes as they read (transparency is known once seen).
  result.notes = std::move(notes);
  result.notes.insert(result.notes.end(), format.notes.begin(), format.notes.end());
  return result;
}

JobResult convert_file(HostSession& session, const std::string& input, OutputFile& output,
                       const OptionBlock& options, const JobSettings& settings) {
  std::unique_ptr<ByteSource> source;
  std::unique_ptr<ImageReader> reader;
  try {
    source = open_input(input);
    reader = open_image(*source, settings.reading);
  } catch (const InputError& error) {
    return failure(Outcome::input_error, (input == "-" ? "(standard input)" : input) + ": " + error.what());
  } catch (const std::bad_alloc&) {
    return failure(Outcome::internal_error, input + ": out of memory");
  }
  return run_job(session, source->name(), *reader, output, options, settings);
}

}  // namespace kvhost
