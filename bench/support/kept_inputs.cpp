/*
 * Makes one case's sync inputs in a forked child, writes them as three files and reads them back
 * in the parent, so the parent only ever holds the parsed results. The links file is written last
 * and is the only sign that a folder is complete. With SYNC_BENCH_INPUTS set, the files stay in a
 * subfolder named after the case and size and later runs reuse them; otherwise they go to a
 * temporary folder that is emptied and removed once read. The small /proc helpers read the current
 * and peak resident sizes.
 */
#include "bench/support/kept_inputs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/support/json_on_demand.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral::bench {
namespace {

// True when the file can be opened for reading; used only to see whether an earlier run left a
// complete folder.
bool exists(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

// Gives back an empty string when the file cannot be opened or its size is not positive. The final
// resize trims the string to what fread actually delivered, so a short read leaves no stray zero
// bytes, while the reserved capacity past the end stays.
std::string readAll(const std::string& path, std::size_t room) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size > 0) {
        bytes.reserve(static_cast<std::size_t>(size) + room);
        bytes.resize(static_cast<std::size_t>(size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    }
    std::fclose(file);
    return bytes;
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::size_t statusKB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 is a prefix test. stoul skips the spaces after the colon and stops
        // at the unit, so "VmRSS:   1234 kB" gives 1234.
        if (line.rfind(field, 0) == 0) return std::stoul(line.substr(line.find(':') + 1));
    }
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

SyncInput keptInput(SyncCase which, int bookmarks) {
    const char* kept = std::getenv("SYNC_BENCH_INPUTS");
    std::string dir;
    char folder[] = "/tmp/quendral-sync-bench-XXXXXX";
    if (kept != nullptr && *kept != '\0') {
        // The subfolder is named after the case's enumerator value and the bookmark count, for
        // example "<kept>/1-20000". mkdir's failure on a folder that already exists is ignored.
        dir = std::string(kept) + "/" + std::to_string(static_cast<int>(which)) + "-" + std::to_string(bookmarks);
        mkdir(kept, 0700);
        mkdir(dir.c_str(), 0700);
    } else {
        if (mkdtemp(folder) == nullptr) throw std::runtime_error("no temporary folder");
        dir = folder;
    }
    // Skips generation whenever the links file is present.
    if (!exists(dir + "/links")) {
        pid_t child = fork();
        if (child == 0) {
            SyncInput in = SyncInput::make(which, bookmarks, false);
            writeAll(dir + "/plist", in.plist);
            writeAll(dir + "/tree", in.treeReply);
            // A plain object: an ordered one looks each key up in a list.
            json::Value links = json::Value::object();
            for (const auto& [id, link] : in.links) links[id] = json::Value::parse(link.toJson().dump());
            // Written last: its presence says the folder is complete.
            writeAll(dir + "/links", json::write(links));
            // _Exit ends the child at once, without running destructors or the atexit handlers it
            // inherited from the parent.
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child that crashed, or that exited with a nonzero status, leaves no usable files.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("making the inputs failed");
    }
    SyncInput in;
    in.plist = readAll(dir + "/plist");
    // With the room past its end that the native-messaging framer leaves, so
    // that the reader parses it in place, as in the application.
    in.treeReply = readAll(dir + "/tree", json::onDemand::padding);
    {
        json::Value links = json::parse(readAll(dir + "/links"));
        for (const auto& [id, link] : links.items()) in.links.emplace(id, LinkRecord::fromJson(link));
    }
    // The folder made by mkdtemp is emptied and then removed, so nothing from an unkept run
    // remains.
    if (kept == nullptr || *kept == '\0') {
        for (const char* name : {"/plist", "/tree", "/links"}) std::remove((dir + name).c_str());
        rmdir(folder);
    }
    // The options are never stored on disk; they are rebuilt from the case on every read.
    in.options = SyncInput::optionsFor(which);
    return in;
}

}  // namespace quendral::bench
