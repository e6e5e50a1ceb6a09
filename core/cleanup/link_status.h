#pragma once

namespace quendral {

// The answer of one link check.
struct LinkStatus {
    enum class Kind {
        gone,           // the site says the page is not there (code 404 or 410)
        works,          // a status from 200 to 399
        siteNotFound,   // the host name does not exist
        cannotConnect,  // the host exists but takes no connection
        uncertain,      // anything else, including a check cut short
    };

    Kind kind = Kind::uncertain;
    int code = 0;  // the HTTP status of `gone`, 0 otherwise

    static LinkStatus gone(int code) { return {Kind::gone, code}; }
    static LinkStatus works() { return {Kind::works, 0}; }
    static LinkStatus siteNotFound() { return {Kind::siteNotFound, 0}; }
    static LinkStatus cannotConnect() { return {Kind::cannotConnect, 0}; }
    static LinkStatus uncertain() { return {Kind::uncertain, 0}; }

    // Offered for removal: gone, site not found, cannot connect.
    bool isBroken() const { return kind == Kind::gone || kind == Kind::siteNotFound || kind == Kind::cannotConnect; }

    friend bool operator==(const LinkStatus&, const LinkStatus&) = default;
};

}  // namespace quendral
