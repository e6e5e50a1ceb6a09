#include "core/model/property_list_nesting.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quendral::PropertyListNesting {
namespace {

// Where the tag, declaration or instruction at the start of `text` ends (just
// past it): the first `terminator` outside the quotes that `quotes` names.
std::size_t markupEnd(std::string_view text, std::string_view terminator, std::string_view quotes) {
    char open = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (open != 0) {
            if (c == open) open = 0;
        } else if (quotes.find(c) != std::string_view::npos) {
            open = c;
        } else if (text.compare(i, terminator.size(), terminator) == 0) {
            return i + terminator.size();
        }
    }
    return text.size();
}

// The end of the markup at the start of `text` when every plausible reading of
// quotes and terminators agrees on it; nothing when they differ, or when a
// declaration holds an internal subset. Real property lists are never in doubt.
std::optional<std::size_t> agreedMarkupEnd(std::string_view text) {
    const bool instruction = text.starts_with("<?");
    std::optional<std::size_t> agreed;
    for (std::string_view terminator : {">", "?>"}) {
        if (terminator == "?>" && !instruction) continue;
        for (std::string_view quotes : {"", "\"", "'", "\"'"}) {
            std::size_t end = markupEnd(text, terminator, quotes);
            if (agreed && *agreed != end) return std::nullopt;
            agreed = end;
        }
    }
    if (text.starts_with("<!") && text.substr(0, *agreed).find('[') != std::string_view::npos) return std::nullopt;
    return agreed;
}

bool isElement(std::string_view text, std::string_view name) {
    if (!text.starts_with(name)) return false;
    if (text.size() == name.size()) return true;
    char c = text[name.size()];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// Every "<array" and "<dict" counts as an opening wherever it stands, even
// inside a comment or an attribute, while a closing counts only as a tag of
// its own, so nothing the parser skips can hide nesting from this count.
std::optional<int> ofXML(std::string_view text) {
    int depth = 0, deepest = 0;
    std::size_t skippedUntil = 0;  // end of the comment, section or tag being skipped
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        std::string_view rest = text.substr(at);
        bool opening = rest.starts_with("<array") || rest.starts_with("<dict");
        if (at < skippedUntil) {
            if (opening && !rest.starts_with("<array/>") && !rest.starts_with("<dict/>")) {
                deepest = std::max(deepest, ++depth);
            }
            continue;
        }
        std::size_t end = 0;
        if (rest.starts_with("<!--")) {
            end = markupEnd(rest.substr(3), "-->", "") + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            end = markupEnd(rest.substr(8), "]]>", "") + 8;
        } else {
            auto agreed = agreedMarkupEnd(rest);
            if (!agreed) return std::nullopt;
            end = *agreed;
            bool selfClosing = end >= 2 && rest[end - 1] == '>' && rest[end - 2] == '/';
            if (opening && !selfClosing) deepest = std::max(deepest, ++depth);
            if ((isElement(rest, "</array") || isElement(rest, "</dict")) && depth > 0) --depth;
        }
        skippedUntil = at + end;
    }
    return deepest;
}

// Shared objects are measured once.
std::optional<int> ofBinary(const BinaryPropertyList& layout) {
    constexpr int inProgress = -1, unvisited = -2;
    std::vector<int> depth(layout.count(), unvisited);
    struct Frame {
        std::uint64_t object;
        std::vector<std::uint64_t> refs;
        std::size_t next = 0;
        int deepestChild = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({layout.top(), layout.references(layout.top())});
    depth[layout.top()] = inProgress;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.refs.size()) {
            std::uint64_t child = frame.refs[frame.next++];
            if (depth[child] == inProgress) return std::nullopt;
            if (depth[child] != unvisited) {
                frame.deepestChild = std::max(frame.deepestChild, depth[child]);
            } else if (stack.size() > static_cast<std::size_t>(limit)) {
                return limit + 1;
            } else {
                depth[child] = inProgress;
                stack.push_back({child, layout.references(child)});
            }
            continue;
        }
        int own = frame.refs.empty() ? 0 : frame.deepestChild + 1;
        depth[frame.object] = own;
        stack.pop_back();
        if (!stack.empty()) stack.back().deepestChild = std::max(stack.back().deepestChild, own);
    }
    return depth[layout.top()];
}

bool exceedsLimit(std::string_view bytes) {
    std::optional<int> nesting;
    if (bytes.starts_with("bplist00")) {
        auto layout = BinaryPropertyList::of(bytes);
        if (!layout) return false;
        nesting = ofBinary(*layout);
    } else {
        nesting = ofXML(bytes);
    }
    return !nesting || *nesting > limit;
}

}  // namespace quendral::PropertyListNesting
