/*
 * Sends each log line to the systemd journal along with its priority, subsystem and category
 * fields. When the journal socket is absent or sending fails, it writes one line to standard error
 * instead. Two switches map each level to a syslog priority and to a printed name.
 */
#include "platform/system_log.h"

#include <syslog.h>
#include <unistd.h>

#include <systemd/sd-journal.h>

#include "core/support/file_descriptor.h"

namespace quendral {

namespace {

constexpr const char* subsystem = "app.quendral.mac";

int priority(Log::Level level) {
    switch (level) {
        case Log::Level::debug: return LOG_DEBUG;
        case Log::Level::info: return LOG_INFO;
        case Log::Level::notice: return LOG_NOTICE;
        case Log::Level::error: return LOG_ERR;
        // fault ranks above error, as LOG_CRIT. The trailing return covers a level value outside
        // the enumerators.
        case Log::Level::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

const char* levelName(Log::Level level) {
    switch (level) {
        case Log::Level::debug: return "debug";
        case Log::Level::info: return "info";
        case Log::Level::notice: return "notice";
        case Log::Level::error: return "error";
        case Log::Level::fault: return "fault";
    }
    return "notice";
}

// sd_journal_send reports success when there is no journal at all, so
// look for its socket first.
bool journalRuns() {
    // This only checks that the socket exists, and it runs on every write. A socket that exists
    // but refuses the message still falls back, through the negative return of sd_journal_send.
    return ::access("/run/systemd/journal/socket", F_OK) == 0;
}

}  // namespace

SystemLog::SystemLog(std::string category) : category_(std::move(category)) {}

void SystemLog::write(Level level, std::string_view message) {
    if (!journalRuns() || sendToJournal(level, message) < 0) {
        writeAll(STDERR_FILENO, standardErrorLine(category_, level, message));
    }
}

int SystemLog::sendToJournal(Level level, std::string_view message) const {
    // Copied so that c_str gives the null-terminated text the call needs; a string_view is not
    // terminated.
    std::string text(message);
    // The message goes as data ("%s"), never as a format of its own.
    return ::sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priority(level), "SYSLOG_IDENTIFIER=Quendral",
                             "QUENDRAL_SUBSYSTEM=%s", subsystem, "QUENDRAL_CATEGORY=%s", category_.c_str(), nullptr);
}

std::string SystemLog::standardErrorLine(std::string_view category, Level level, std::string_view message) {
    std::string line = "Quendral[";
    line += category;
    line += "] ";
    line += levelName(level);
    line += ": ";
    // Newlines become spaces so that each message stays on exactly one line; "a\nb" is written as
    // "a b".
    for (char c : message) line += (c == '\n' ? ' ' : c);
    line += '\n';
    return line;
}

}  // namespace quendral
