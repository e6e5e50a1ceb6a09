#pragma once

#include <cstdint>
#include <functional>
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
    using Sink = std::function<void(std::string_view)>;
    static constexpr std::size_t defaultPiece = std::size_t{1} << 20;

    explicit PrettyStream(bool escapeSlashes) : escapeSlashes_(escapeSlashes) {}
    // The text handed to `sink` in pieces of about `piece` bytes as it is
    // written, so that a large value never stands whole in memory; `finish`
    // hands over the rest.
    PrettyStream(bool escapeSlashes, Sink sink, std::size_t piece = defaultPiece)
        : escapeSlashes_(escapeSlashes), sink_(std::move(sink)), piece_(piece) {
        // A piece and the element that ends it, without growing on the way.
        if (sink_) text_.reserve(piece_ + piece_ / 4);
    }
    // Without line breaks and indentation: the text `write` gives without
    // `pretty`; into `sink` when one is given, as above.
    static PrettyStream compact(bool escapeSlashes, Sink sink = {}, std::size_t piece = defaultPiece);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void string(std::string_view text);
    void integer(std::int64_t number);
    void number(double number);
    void boolean(bool value);
    void null();

    // The text so far; the stream is empty afterwards.
    std::string take() { return std::move(text_); }
    void finish();

private:
    void spill();
    void element();
    void close(char closer);
    void quoted(std::string_view text);

    bool escapeSlashes_;
    bool compact_ = false;
    Sink sink_;
    std::size_t piece_ = 0;
    std::string text_;
    std::vector<std::size_t> counts_;  // elements so far, per open container
    bool afterKey_ = false;
};

}  // namespace quendral::json
