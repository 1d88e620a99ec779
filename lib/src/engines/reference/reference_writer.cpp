/*
 * Runs the model's own report through a stream buffer that filters lines by shard and turns line
 * counts into column progress.
 */
#include "engines/reference/reference_writer.h"

#include <cstdint>
#include <functional>
#include <ostream>

#include "model/column_count.h"
#include "report/fd_buffer.h"
#include "report/line_counting_buffer.h"

namespace runzelk {

double write_reference_report(ravezozo& model, const background& bg,
                              const report_request& request) {
    check_countable(model);
    const std::uint64_t headers = model.leaves.size();
    const std::uint64_t total = column_count(model.leafcount);
    const report_shard shard = request.shard;
    const column_range range = shard_columns(total, shard);
    std::function<bool(std::uint64_t)> keep;
    if (shard.parts > 1)
        keep = [=](std::uint64_t line) {
            // Header lines, one per leaf, belong to part 1 alone, so the joined parts hold them
            // once.
            if (line < headers) return shard.part == 1;
            return line - headers >= range.first && line - headers < range.end;
        };
    std::function<void(std::uint64_t)> counted;
    if (request.progress)
        counted = [&request, headers, total](std::uint64_t lines) {
            // No call is made until the count passes the headers.
            if (lines > headers) request.progress(lines - headers, total);
        };
    fd_buffer target(request.fd);
    line_counting_buffer lines(&target, counted, keep);
    std::ostream out(&lines);
    return model.get_owscore("a", "", bg.as_vector(), out);
}

}  // namespace runzelk
