#include "util/exit_error_report.h"

#include <cstdio>

#include "util/guarded_buffer.h"

void ReportExitError(int code)
{
    GuardedBuffer report = GuardedBuffer::Fixed(200);
    if (report.data == nullptr) {
        return;
    }
    // The line breaks are line feed then carriage return, as the report has
    // always been written.
    std::snprintf(report.data, report.capacity,
                  "ERROR -->  Exit Program\n\r\n\r%s\n\r\n\r%s\n\r\n\r%d   %d           Hex:  %X   %X\n\r",
                  "STRING DESTRUCTOR NOT QZ", "", code, 0, static_cast<unsigned>(code), 0u);

    if (std::FILE* file = std::fopen(kExitErrorFileName, "a")) {
        std::fprintf(file, "%s\n", report.data);
        std::fclose(file);
    }
    Release(report);
}
