#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/chrome_node_ref.h"

namespace quendral {

// One edit of a Chrome-family tree, applied by the extension in list order.
struct ChromeOperation {
    struct Create {
        std::string ref;
        ChromeNodeRef parent;
        int index = 0;
        std::string title;
        std::optional<std::string> url;  // absent: a folder
        friend bool operator==(const Create&, const Create&) = default;
    };
    struct Update {
        std::string id;
        std::optional<std::string> title;
        std::optional<std::string> url;
        friend bool operator==(const Update&, const Update&) = default;
    };
    struct Move {
        std::string id;
        ChromeNodeRef parent;
        int index = 0;
        friend bool operator==(const Move&, const Move&) = default;
    };
    struct Remove {
        std::string id;
        bool isFolder = false;
        std::vector<std::string> expected;  // a folder's descendants, as the planner knows them
        friend bool operator==(const Remove&, const Remove&) = default;
    };

    std::variant<Create, Update, Move, Remove> value;

    static ChromeOperation create(std::string ref, ChromeNodeRef parent, int index, std::string title,
                                  std::optional<std::string> url = std::nullopt);
    static ChromeOperation update(std::string id, std::optional<std::string> title,
                                  std::optional<std::string> url);
    static ChromeOperation move(std::string id, ChromeNodeRef parent, int index);
    static ChromeOperation remove(std::string id, bool isFolder, std::vector<std::string> expected = {});

    template <typename T> const T* as() const { return std::get_if<T>(&value); }

    friend bool operator==(const ChromeOperation&, const ChromeOperation&) = default;

    // One flat object: "op", then the case's keys in their fixed order.
    json::Ordered toJson() const;
};

}  // namespace quendral
