#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/support/json_fwd.h"

namespace quendral::json {

struct WriteOptions {
    bool sortedKeys = false;
    bool pretty = false;
    // "/" written as "\/", as the default encoder of the other side does.
    bool escapeSlashes = false;
};

// Ill-formed UTF-8 in strings is replaced, so writing never throws.
std::string write(const Ordered& value, WriteOptions options = {});
std::string write(const nlohmann::json& value, WriteOptions options = {});

// Writes JSON as it goes, in the text `write` gives with `pretty` (and
// `escapeSlashes` when asked), for values too large to build as a tree
// first. The caller gives the keys of each object in the order they are to
// appear: for sorted keys, in byte order.
class PrettyStream {
public:
    explicit PrettyStream(bool escapeSlashes) : escapeSlashes_(escapeSlashes) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void string(std::string_view text);
    void integer(std::int64_t number);
    void number(double number);
    void boolean(bool value);

    // The text so far; the stream is empty afterwards.
    std::string take() { return std::move(text_); }

private:
    void element();
    void close(char closer);
    void quoted(std::string_view text);

    bool escapeSlashes_;
    std::string text_;
    std::vector<std::size_t> counts_;  // elements so far, per open container
    bool afterKey_ = false;
};

}  // namespace quendral::json
