/*
 * Asks one node for a picture and its status, and writes the picture to a file. The arguments are
 * checked in full before the network is used. The status serves only to name the file, so it may
 * be missing, while a missing picture ends the action. The result is 0 when the file is written, 1
 * when the picture or the writing failed and 2 for wrong arguments.
 */
#include "tools/axoctl/snapshot_action.h"

#include <cstdio>
#include <fstream>

#include "net/command_codes.h"
#include "net/snapshot_answers.h"
#include "tools/axoctl/status_fields.h"
#include "tools/axoctl/status_query.h"

namespace {

constexpr int kUsageError = 2;

int Usage(const char* why)
{
    std::fprintf(stderr, "axoctl: %s\nusage: axoctl snapshot HOST [-o FILE] [--width W]   (W: %d to %d)\n", why,
                 kSnapshotMinWidth, kSnapshotMaxWidth);
    return kUsageError;
}

} // namespace

int SnapshotAction(const std::vector<std::string>& arguments)
{
    std::string host;
    std::string file;
    std::string width;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The next argument is taken as the value whatever it looks like, even with a leading
        // dash.
        if ((argument == "-o" || argument == "--width") && i + 1 < arguments.size()) {
            (argument == "-o" ? file : width) = arguments[++i];
        } else if (argument == "-o" || argument == "--width") {
            return Usage((argument + " needs a value").c_str());
        } else if (host.empty() && !argument.starts_with("-")) {
            host = argument;
        } else {
            return Usage(("unexpected '" + argument + "'").c_str());
        }
    }
    if (host.empty()) {
        return Usage("snapshot needs a HOST");
    }
    if (!width.empty()) {
        const std::optional<int> asked = SnapshotWidth(width);
        // Passes only if SnapshotWidth gives back the very number typed. The order matters: stoi
        // throws on text that is no number, and it runs only once SnapshotWidth has given a value.
        if (!asked || *asked != std::stoi(width)) {
            return Usage(("--width " + width + " is not a number from " + std::to_string(kSnapshotMinWidth) + " to " +
                          std::to_string(kSnapshotMaxWidth))
                             .c_str());
        }
    }
    // Answers are indexed by query, then by host: replies[0][0] is the picture, replies[1][0] the
    // status.
    const auto replies = QueryNodes({host}, {{AxoCmd2Player_SnapshotQuery, width, AxoCmd2Server_SnapshotReply},
                                             {AxoCmd2Player_StatusQuery, "", AxoCmd2Server_StatusReply}});
    const std::string& jpeg = replies[0][0];
    if (jpeg.empty()) {
        std::fprintf(stderr, "axoctl: %s: no snapshot within 500 ms\n", host.c_str());
        return 1;
    }
    if (file.empty()) {
        // The node's number from its status; the host when it said none.
        std::string node = host;
        if (const auto status = ReadStatusReply(replies[1][0])) {
            // Node 3 gives "node3.jpg"; without a usable number, host "hall" gives "nodehall.jpg".
            if (const auto number = WholeField(*status, "node"); number && *number >= 0) {
                node = std::to_string(*number);
            }
        }
        file = "node" + node + ".jpg";
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    // Closed before the test, because buffered bytes may be written only now and fail. A file that
    // could not be opened shows in the same test.
    out.close();
    if (!out) {
        std::fprintf(stderr, "axoctl: cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes\n", file.c_str(), jpeg.size());
    return 0;
}
