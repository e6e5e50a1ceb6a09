#pragma once

#include <string>
#include <vector>

namespace quendral {

// One bookmark of the reference as the cleanup sees it.
struct CleanupItem {
    // Which part of the reference holds the item.
    enum class Place { bar, menu, other, mobile };

    std::string id;     // the reference node's id
    std::string title;  // as stored, may be empty
    std::string url;    // exactly as stored, not normalised
    Place place = Place::other;
    std::vector<std::string> folders;  // enclosing folder titles below the part, outermost first

    CleanupItem() = default;
    CleanupItem(std::string id, std::string title, std::string url, Place place, std::vector<std::string> folders)
        : id(std::move(id)), title(std::move(title)), url(std::move(url)), place(place), folders(std::move(folders)) {}

    // Texts compare under canonical equivalence, as everywhere else.
    friend bool operator==(const CleanupItem& a, const CleanupItem& b);
};

}  // namespace quendral
