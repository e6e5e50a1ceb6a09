#include "core/model/sync_state_journal.h"

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/support/atomic_file.h"
#include "core/support/checksum.h"
#include "core/support/file_descriptor.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

constexpr std::size_t checksumDigits = 16;
// An entry goes to the file in pieces of this size as it is encoded.
constexpr std::size_t entryPiece = std::size_t{64} << 10;

std::string hex(std::uint64_t value) {
    std::string digits(checksumDigits, '0');
    for (std::size_t i = checksumDigits; i-- > 0; value >>= 4) digits[i] = "0123456789abcdef"[value & 0xF];
    return digits;
}

std::optional<std::uint64_t> fromHex(std::string_view digits) {
    std::uint64_t value = 0;
    if (digits.size() != checksumDigits) return std::nullopt;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string line(std::string json) {
    return hex(Checksum::of(json)) + " " + json + "\n";
}

// The JSON of one whole line whose checksum holds; none for a torn or damaged line.
std::optional<json::Value> readLine(std::string_view text) {
    if (text.size() <= checksumDigits || text[checksumDigits] != ' ') return std::nullopt;
    std::string_view payload = text.substr(checksumDigits + 1);
    if (fromHex(text.substr(0, checksumDigits)) != Checksum::of(payload)) return std::nullopt;
    try {
        return json::parse(payload);
    } catch (const json::JsonReadError&) {
        return std::nullopt;
    }
}

std::string baseLine(const SyncStateJournal::Base& base) {
    json::PrettyStream out = json::PrettyStream::compact(false);
    out.beginObject();
    out.key("base");
    out.beginObject();
    out.key("checksum");
    out.string(hex(base.checksum));
    out.key("size");
    out.integer(static_cast<std::int64_t>(base.size));
    out.endObject();
    out.endObject();
    return line(out.take());
}

std::optional<SyncStateJournal::Base> readBase(std::string_view firstLine) {
    std::optional<json::Value> header = readLine(firstLine);
    if (!header) return std::nullopt;
    try {
        const json::Value& base = json::requiredObject(*header, "base");
        std::optional<std::uint64_t> checksum = fromHex(json::requiredString(base, "checksum"));
        std::int64_t size = json::requiredInteger(base, "size");
        if (!checksum || size < 0) return std::nullopt;
        return SyncStateJournal::Base{static_cast<std::uint64_t>(size), *checksum};
    } catch (const json::JsonReadError&) {
        return std::nullopt;
    }
}

void writeEntry(json::PrettyStream& out, const SyncStateJournal::Change& change) {
    out.beginObject();
    if (change.inFlight) {
        out.key("inFlight");
        change.inFlight->write(out);
    }
    out.key("links");
    out.beginObject();
    for (const auto& [referenceID, link] : change.links) {
        out.key(referenceID);
        if (link) {
            link->write(out);
        } else {
            out.null();
        }
    }
    out.endObject();
    out.key("profile");
    out.string(change.profileID);
    out.key("rejectedURLs");
    out.beginArray();
    if (change.rejectedURLs) {
        for (const std::string& url : *change.rejectedURLs) out.string(url);
    }
    out.endArray();
    out.endObject();
}

bool writeAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

SyncStateJournal::Entry readEntry(const json::Value& object) {
    SyncStateJournal::Entry entry;
    entry.profileID = json::requiredString(object, "profile");
    if (const json::Value* inFlight = json::optionalObject(object, "inFlight")) {
        entry.inFlight = InFlightApply::fromJson(*inFlight);
    }
    for (const auto& [referenceID, link] : json::requiredObject(object, "links").items()) {
        entry.links.insert_or_assign(referenceID, link.is_null() ? std::nullopt : std::optional(LinkRecord::fromJson(link)));
    }
    for (const json::Value& url : json::requiredArray(object, "rejectedURLs")) {
        entry.rejectedURLs.push_back(json::asString(url, "rejected URL"));
    }
    return entry;
}

// The first line of an open journal, as far as it goes.
std::string firstLine(int fd) {
    std::string text;
    char buffer[512];
    for (off_t offset = 0;;) {
        ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return text;
        std::string_view piece(buffer, static_cast<std::size_t>(count));
        if (auto end = piece.find('\n'); end != std::string_view::npos) return text.append(piece.substr(0, end));
        text.append(piece);
        offset += count;
    }
}

}  // namespace

SyncStateJournal::Base SyncStateJournal::Base::of(std::string_view bytes) {
    return {bytes.size(), Checksum::of(bytes)};
}

SyncStateJournal::Change::Change(std::string_view profileID, const std::optional<InFlightApply>& inFlight,
                                 const std::vector<std::string>& rejectedURLs)
    : profileID(profileID), inFlight(inFlight ? &*inFlight : nullptr), rejectedURLs(&rejectedURLs) {}

SyncStateJournal::Change::Change(const Entry& entry) : Change(entry.profileID, entry.inFlight, entry.rejectedURLs) {
    links.reserve(entry.links.size());
    for (const auto& [referenceID, link] : entry.links) links.emplace_back(referenceID, link ? &*link : nullptr);
}

bool SyncStateJournal::Entry::applyTo(SyncState& state) const {
    auto profile = state.profiles.find(profileID);
    if (profile == state.profiles.end()) return false;
    profile->second.inFlight = inFlight;
    for (const auto& [referenceID, link] : links) {
        if (link) {
            profile->second.links.insert_or_assign(referenceID, *link);
        } else {
            profile->second.links.erase(referenceID);
        }
    }
    profile->second.rejectedURLs = rejectedURLs;
    return true;
}

SyncStateJournal SyncStateJournal::beside(const std::filesystem::path& stateFile) {
    std::filesystem::path journal = stateFile;
    journal += ".journal";
    return {journal};
}

std::optional<SyncStateJournal::Base> SyncStateJournal::base() const {
    FileDescriptor fd(::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen()) return std::nullopt;
    return readBase(firstLine(fd.get()));
}

void SyncStateJournal::append(const Base& base, const Change& change, bool synced) const {
    FileDescriptor fd(::open(url.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.isOpen()) throw files::FileError(url, errno, "open");
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw files::FileError(url, errno, "inspect");
    off_t size = info.st_size;
    // Entries over another base would never be replayed, nor must they be.
    if (size > 0 && readBase(firstLine(fd.get())) != base) {
        if (::ftruncate(fd.get(), 0) != 0) throw files::FileError(url, errno, "truncate");
        size = 0;
    }
    // The entry's JSON (all of a batch's records) goes to the file as it is
    // encoded, after room for its checksum, which fills that room once the
    // line is whole: a line cut short anywhere, its checksum included, does
    // not read.
    std::string head = size == 0 ? baseLine(base) : std::string();
    off_t checksumAt = size + static_cast<off_t>(head.size());
    head.append(checksumDigits, '0');
    head += ' ';
    int failure = 0;  // the errno of the first write that failed
    auto note = [&](bool done) {
        if (!done && failure == 0) failure = errno != 0 ? errno : EIO;
    };
    note(::lseek(fd.get(), size, SEEK_SET) == size && writeAll(fd.get(), head));
    Checksum checksum;
    json::PrettyStream out = json::PrettyStream::compact(
        false,
        [&](std::string_view piece) {
            checksum.add(piece);
            if (failure == 0) note(writeAll(fd.get(), piece));
        },
        entryPiece);
    writeEntry(out, change);
    out.finish();
    if (failure == 0) note(writeAll(fd.get(), "\n") && writeAllAt(fd.get(), hex(checksum.value()), checksumAt));
    if (failure == 0 && synced) note(::fsync(fd.get()) == 0);
    if (failure != 0) {
        // What did get written would be a torn entry; taken back so that it
        // is not mistaken for one the next append follows.
        if (::ftruncate(fd.get(), size) == 0) ::fsync(fd.get());
        throw files::FileError(url, failure, "write");
    }
    if (size == 0) files::syncFolder(url.parent_path());
}

std::size_t SyncStateJournal::replay(std::string_view stateBytes, SyncState& state) const {
    std::string text;
    try {
        text = files::readFile(url);
    } catch (const files::FileError& error) {
        if (error.code == ENOENT) return 0;
        throw;
    }
    std::size_t end = text.find('\n');
    if (end == std::string::npos || readBase(std::string_view(text).substr(0, end)) != Base::of(stateBytes)) return 0;
    std::size_t applied = 0;
    for (std::size_t start = end + 1; start < text.size(); start = end + 1, ++applied) {
        end = text.find('\n', start);
        // No line end: the last entry was cut off while written.
        if (end == std::string::npos) break;
        std::optional<json::Value> payload = readLine(std::string_view(text).substr(start, end - start));
        if (!payload) break;
        try {
            if (!readEntry(*payload).applyTo(state)) break;
        } catch (const json::JsonReadError&) {
            break;
        } catch (const nlohmann::json::exception&) {
            break;
        }
    }
    return applied;
}

void SyncStateJournal::remove() const {
    if (::unlink(url.c_str()) != 0 && errno != ENOENT) throw files::FileError(url, errno, "remove");
}

}  // namespace quendral
