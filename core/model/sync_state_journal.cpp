#include "core/model/sync_state_journal.h"

#include <algorithm>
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

// Applies one entry's line to `state`; false, leaving it as it was, when the
// line does not read or the state has no such profile.
bool applyLine(std::string_view text, SyncState& state) {
    std::optional<json::Value> payload = readLine(text);
    if (!payload) return false;
    try {
        return readEntry(*payload).applyTo(state);
    } catch (const json::JsonReadError&) {
        return false;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// A base line is under a hundred bytes.
constexpr std::size_t baseLineLimit = 256;
// The least a read asks for, so that short lines cost few reads.
constexpr std::size_t smallestRead = 512;

// A journal's lines in order from where its descriptor stands, holding the
// line being read and at most one read beyond it.
class LineReader {
public:
    LineReader(int fd, const std::filesystem::path& url) : fd_(fd), url_(url) {}

    // The next line without its end, valid until the next call; none when
    // the file ends before the line does (a line cut short) or when the line
    // runs past `limit` bytes, which reads no further than needed to tell.
    // Throws files::FileError.
    std::optional<std::string_view> next(std::size_t limit) {
        endedBetweenLines_ = false;
        for (std::size_t searched = start_;;) {
            std::size_t end = buffer_.find('\n', searched);
            if (end != std::string::npos) {
                if (end - start_ > limit) return std::nullopt;
                std::string_view line(buffer_.data() + start_, end - start_);
                consumed_ += end + 1 - start_;
                start_ = end + 1;
                return line;
            }
            if (buffer_.size() - start_ > limit) return std::nullopt;
            // The lines returned before go only when more must be read, so
            // that no byte moves twice and the buffer holds one line.
            buffer_.erase(0, start_);
            start_ = 0;
            searched = buffer_.size();
            if (!readMore(std::clamp(limit + 1 - buffer_.size(), smallestRead, entryPiece))) {
                endedBetweenLines_ = buffer_.empty();
                return std::nullopt;
            }
        }
    }

    // The bytes of the lines returned so far, their ends included.
    std::uint64_t consumed() const { return consumed_; }
    // Whether the file ended where a line would begin: the last `next`
    // found no line because there was none, not one cut short or too long.
    bool endedBetweenLines() const { return endedBetweenLines_; }

private:
    // False at the end of the file.
    bool readMore(std::size_t count) {
        std::size_t size = buffer_.size();
        buffer_.resize(size + count);
        ssize_t read = 0;
        do {
            read = ::read(fd_, buffer_.data() + size, count);
        } while (read < 0 && errno == EINTR);
        buffer_.resize(size + static_cast<std::size_t>(std::max<ssize_t>(read, 0)));
        if (read < 0) throw files::FileError(url_, errno, "read");
        return read > 0;
    }

    int fd_;
    const std::filesystem::path& url_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the next line begins in buffer_
    std::uint64_t consumed_ = 0;
    bool endedBetweenLines_ = false;
};

// The base an open journal's first line names; none when it does not read.
std::optional<SyncStateJournal::Base> baseOf(int fd, const std::filesystem::path& url) {
    try {
        LineReader lines(fd, url);
        std::optional<std::string_view> first = lines.next(baseLineLimit);
        return first ? readBase(*first) : std::nullopt;
    } catch (const files::FileError&) {
        return std::nullopt;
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
    return baseOf(fd.get(), url);
}

void SyncStateJournal::append(const Base& base, const Change& change, bool synced) const {
    FileDescriptor fd(::open(url.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.isOpen()) throw files::FileError(url, errno, "open");
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw files::FileError(url, errno, "inspect");
    off_t size = info.st_size;
    // Entries over another base would never be replayed, nor must they be.
    if (size > 0 && baseOf(fd.get(), url) != base) {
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

SyncStateJournal::Replay SyncStateJournal::replay(std::string_view stateBytes, SyncState& state) const {
    // Non-blocking, so a FIFO in the journal's place cannot hang the load.
    FileDescriptor fd(::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen()) {
        if (errno == ENOENT) return {};
        throw files::FileError(url, errno, "open");
    }
    LineReader lines(fd.get(), url);
    std::optional<std::string_view> first = lines.next(baseLineLimit);
    // An empty journal was created and nothing more: it held nothing.
    if (!first && lines.endedBetweenLines()) return {};
    std::optional<Base> base = first ? readBase(*first) : std::nullopt;
    if (!base) return {0, Dropped{Dropped::Reason::damaged, 0}};
    if (*base != Base::of(stateBytes)) return {0, Dropped{Dropped::Reason::stale}};
    Replay replay;
    for (;; ++replay.applied) {
        // None: the last entry was cut off while written, or this is no entry.
        std::optional<std::string_view> text = lines.next(entryAllowance + stateBytes.size() + lines.consumed());
        if (!text && lines.endedBetweenLines()) return replay;
        if (!text || !applyLine(*text, state)) break;
    }
    replay.dropped = Dropped{Dropped::Reason::damaged, replay.applied + 1};
    return replay;
}

void SyncStateJournal::remove() const {
    if (::unlink(url.c_str()) != 0 && errno != ENOENT) throw files::FileError(url, errno, "remove");
}

}  // namespace quendral
