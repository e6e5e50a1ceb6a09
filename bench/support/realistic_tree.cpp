/*
 * Generates a bookmark tree of a requested size from a seeded splitmix64 generator, so that a seed
 * always yields the same tree, together with the browser profile that a sync of it would leave and
 * the inputs that sync benches read. Generator fills Safari's folders breadth first, syncedProfile
 * mirrors the result with browser ids and link records, and Edits changes one bookmark in a
 * hundred. BinaryPlistWriter with plistTree writes the reference as Safari's binary property list,
 * and treeReply with openNode writes the profile as the extension's JSON reply. SyncInput::make
 * joins these for each case, and planDigest reduces a plan to a single hash.
 */
#include "bench/support/realistic_tree.h"

#include <array>
#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unordered_map>

#include "core/bridge/extension_message.h"
#include "core/model/safari_bookmarks_reader.h"
#include "core/support/text_key.h"

namespace quendral::bench {
namespace {

// splitmix64: the same numbers on every machine and library, unlike the
// standard distributions.
class Random {
public:
    // Every call to next advances the state, so two generators agree only while they make the same
    // calls in the same order.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // In [0, bound).
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
    // In [low, high].
    int between(int low, int high) { return low + static_cast<int>(below(static_cast<std::size_t>(high - low + 1))); }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    template <typename List>
    const auto& pick(const List& list) {
        // std::size lets pick take plain arrays as well as std::array.
        return list[below(std::size(list))];
    }

private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 96> englishWords{
    "how",      "to",        "the",       "best",      "guide",     "for",       "and",       "with",
    "recipe",   "chicken",   "garden",    "travel",    "tips",      "review",    "news",      "weather",
    "python",   "rust",      "kernel",    "linux",     "docker",    "deploy",    "api",       "reference",
    "tutorial", "advanced",  "beginner",  "history",   "science",   "climate",   "energy",    "market",
    "stocks",   "budget",    "mortgage",  "insurance", "health",    "running",   "yoga",      "coffee",
    "bread",    "sourdough", "pasta",     "salad",     "vegan",     "kids",      "school",    "university",
    "course",   "lecture",   "notes",     "paper",     "research",  "dataset",   "model",     "learning",
    "music",    "guitar",    "piano",     "album",     "concert",   "festival",  "movie",     "series",
    "episode",  "season",    "book",      "novel",     "author",    "poetry",    "photo",     "camera",
    "lens",     "hiking",    "trail",     "mountain",  "beach",     "hotel",     "flight",    "train",
    "map",      "city",      "museum",    "gallery",   "design",    "font",      "color",     "layout",
    "home",     "kitchen",   "repair",    "bike",      "car",       "electric",  "solar",     "battery"};

// Words of other languages and scripts; the Latin ones and Hangul and kana
// have decomposed forms.
constexpr std::array<std::array<std::string_view, 8>, 12> otherWords{{
    {"Über", "Rezepte", "Straße", "Größe", "für", "Nachrichten", "Bücher", "Schlüssel"},
    {"Café", "élève", "première", "Musée", "Théâtre", "français", "été", "recettes"},
    {"Mañana", "niño", "canción", "España", "noticias", "música", "señal", "año"},
    {"Tiếng", "Việt", "Hà", "Nội", "phở", "người", "thời", "tiết"},
    {"Новости", "погода", "рецепты", "Москва", "книги", "музыка", "путешествия", "ёлка"},
    {"Ειδήσεις", "καιρός", "συνταγές", "Αθήνα", "μουσική", "ταξίδια", "βιβλία", "ιστορία"},
    {"ニュース", "天気", "レシピ", "東京", "音楽", "ガイド", "プログラミング", "データベース"},
    {"新闻", "天气", "食谱", "北京", "音乐", "学习", "旅游", "编程"},
    {"뉴스", "날씨", "요리법", "서울", "음악", "한국어", "여행", "프로그래밍"},
    {"أخبار", "الطقس", "وصفات", "القاهرة", "موسيقى", "سفر", "كتب", "تاريخ"},
    {"समाचार", "मौसम", "व्यंजन", "संगीत", "यात्रा", "किताबें", "इतिहास", "दिल्ली"},
    {"Ångström", "Øresund", "smørrebrød", "Göteborg", "Helsingør", "Åland", "fjäll", "kött"},
}};

constexpr std::array<std::string_view, 40> folderNames{
    "Work",    "Recipes", "Travel",  "Reading",  "Misc",      "Archive",  "News",      "Shopping",
    "Dev",     "Rust",    "Python",  "Linux",    "Music",     "Photos",   "Kids",      "Finance",
    "Health",  "Home",    "Garden",  "Unsorted", "Old",       "Research", "Tools",     "Docs",
    "Rezepte", "Café",    "Musique", "ニュース", "レシピ",     "旅游",     "Новости",   "Ειδήσεις",
    "2019",    "2020",    "2021",    "2022",     "Read later", "Imported", "Favorites", "Projects"};

constexpr std::array<std::string_view, 24> newsHosts{
    "www.nytimes.com",    "www.theguardian.com", "www.bbc.co.uk",     "www.spiegel.de",
    "www.lemonde.fr",     "elpais.com",          "www.asahi.com",     "www.reuters.com",
    "arstechnica.com",    "www.theverge.com",    "lwn.net",           "news.ycombinator.com",
    "www.nature.com",     "www.sciencedaily.com", "www.economist.com", "www.wired.com",
    "www.zeit.de",        "www.corriere.it",     "www.nhk.or.jp",     "www.lefigaro.fr",
    "www.washingtonpost.com", "www.ft.com",      "www.bloomberg.com", "www.aljazeera.com"};

constexpr std::array<std::string_view, 12> wikiLanguages{"en", "de", "fr", "es", "ja", "zh",
                                                         "ru", "it", "pt", "ko", "ar", "nl"};

// Joins the given number of English words with hyphens, e.g. 2 gives "garden-tips".
std::string slug(Random& random, int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i > 0) text += '-';
        text += random.pick(englishWords);
    }
    return text;
}

std::string hex(Random& random, int digits, bool upper) {
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    // Each digit is an independent draw.
    for (int i = 0; i < digits; ++i) text += alphabet[random.below(16)];
    return text;
}

// Encodes every byte, ASCII ones included: "für" becomes "%66%C3%BC%72".
std::string percentEncoded(std::string_view text) {
    std::string encoded;
    for (unsigned char c : text) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%%%02X", c);
        encoded += buffer;
    }
    return encoded;
}

// The address of the i-th URL of a seed: a pure function, so that a later
// bookmark can carry an earlier one's URL without anything kept.
std::string urlNumber(std::uint64_t seed, std::uint64_t number) {
    // The seed and number are mixed into a fresh generator's seed, so the URL for a given pair
    // never depends on earlier draws.
    Random random(seed * 0x100000001B3ULL + number);
    // Ten equally likely shapes. Cases 4 and 5 share the news form, giving news two chances in
    // ten, and 9 falls to the example.org default.
    switch (random.below(10)) {
        case 0:
            return "https://github.com/" + std::string(random.pick(englishWords)) + hex(random, 3, false) + "/" +
                   slug(random, 2) + (random.chance(40) ? "/issues/" + std::to_string(random.between(1, 40000)) : "");
        case 1: {
            std::string_view language = random.pick(wikiLanguages);
            std::string title = language == "en" ? std::string(random.pick(englishWords))
                                                 : percentEncoded(random.pick(otherWords[random.below(12)]));
            return "https://" + std::string(language) + ".wikipedia.org/wiki/" + title;
        }
        case 2:
            return "https://stackoverflow.com/questions/" + std::to_string(random.between(1000000, 79999999)) + "/" +
                   slug(random, random.between(3, 9));
        case 3:
            return "https://www.youtube.com/watch?v=" + hex(random, 11, random.chance(50));
        case 4:
        case 5:
            return "https://" + std::string(random.pick(newsHosts)) + "/" + std::to_string(random.between(2008, 2026)) +
                   "/" + std::to_string(random.between(1, 12)) + "/" + std::to_string(random.between(1, 28)) + "/" +
                   slug(random, random.between(3, 10)) + (random.chance(30) ? ".html" : "") +
                   (random.chance(20) ? "?utm_source=feed&utm_medium=rss" : "");
        case 6:
            return "https://docs." + std::string(random.pick(englishWords)) + ".io/en/latest/" +
                   slug(random, 2) + ".html#" + std::string(random.pick(englishWords));
        case 7:
            return std::string(random.chance(20) ? "http" : "https") + "://www." + slug(random, 2) + ".com/" +
                   slug(random, random.between(1, 4)) + "/";
        case 8:
            return "https://www.amazon.de/dp/B0" + hex(random, 8, true) + "?ref=ppx_yo2ov_dt_b_product_details";
        default:
            return "https://" + std::string(random.pick(englishWords)) + std::to_string(number % 9973) +
                   ".example.org/?q=" + std::string(random.pick(englishWords)) + "&page=" +
                   std::to_string(random.between(1, 30));
    }
}

std::string decomposed(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // Throws when ICU cannot provide its decomposition data instead of returning the text
    // unchanged.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("no NFD data");
    icu::UnicodeString result = nfd->normalize(icu::UnicodeString::fromUTF8(text), status);
    std::string out;
    result.toUTF8String(out);
    return out;
}

std::string capitalised(std::string_view word) {
    std::string text(word);
    // Only an ASCII lowercase first byte is raised, so "élève" or a non-Latin word stays as it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// A third of the titles in another language, a sixth of those decomposed.
std::string bookmarkTitle(Random& random) {
    std::string title;
    // below(3) == 0 gives one chance in three. chance(17) later gives roughly one in six of those
    // in decomposed form.
    if (random.below(3) == 0) {
        const auto& words = otherWords[random.below(otherWords.size())];
        int count = random.between(1, 4);
        for (int i = 0; i < count; ++i) {
            if (i > 0) title += ' ';
            title += random.pick(words);
        }
        if (random.chance(30)) title += " – " + capitalised(random.pick(englishWords));
        return random.chance(17) ? decomposed(title) : title;
    }
    int count = random.between(2, 8);
    for (int i = 0; i < count; ++i) {
        if (i > 0) title += ' ';
        title += i == 0 ? capitalised(random.pick(englishWords)) : std::string(random.pick(englishWords));
    }
    if (random.chance(25)) title += " | " + capitalised(random.pick(englishWords));
    return title;
}

std::string folderTitle(Random& random) {
    if (random.chance(60)) {
        std::string title(random.pick(folderNames));
        return random.chance(5) ? decomposed(title) : title;
    }
    return capitalised(random.pick(englishWords)) + " " + std::string(random.pick(englishWords));
}

std::string uuid(Random& random) {
    return hex(random, 8, true) + "-" + hex(random, 4, true) + "-" + hex(random, 4, true) + "-" +
           hex(random, 4, true) + "-" + hex(random, 12, true);
}

// How many bookmarks a folder holds: mostly a handful to a few dozen, some
// hundreds, a rare one over a thousand.
int folderSize(Random& random) {
    std::size_t roll = random.below(100);
    // Rolls 0–7 give an empty folder (8%), 8–54 give 1–15 (47%), 55–87 give 16–60 (33%), 88–97
    // give 61–250 (10%) and 98–99 give 251–1500 (2%).
    if (roll < 8) return 0;
    if (roll < 55) return random.between(1, 15);
    if (roll < 88) return random.between(16, 60);
    if (roll < 98) return random.between(61, 250);
    return random.between(251, 1500);
}

int subfolderCount(Random& random, int depth) {
    // Nesting stops at depth 9. Otherwise 35% get none, 40% get 1–3, 20% get 4–8 and 5% get 9–20.
    if (depth >= 9) return 0;
    std::size_t roll = random.below(100);
    if (roll < 35) return 0;
    if (roll < 75) return random.between(1, 3);
    if (roll < 95) return random.between(4, 8);
    return random.between(9, 20);
}

class Generator {
public:
    Generator(int bookmarks, std::uint64_t seed) : random_(seed), seed_(seed), wanted_(bookmarks) {}

    SafariBookmarks reference() {
        // The order of these calls fixes the generator's sequence, so reordering them changes
        // every later title, id and URL.
        SafariBookmarks result(BookmarkNode::folder(uuid(random_), "BookmarksBar"));
        result.bookmarksMenu = BookmarkNode::folder(uuid(random_), "BookmarksMenu");
        result.rootItems.push_back(BookmarkNode::folder(uuid(random_), "Imported"));
        result.rootItems.push_back(BookmarkNode::folder(uuid(random_), "Lesezeichen"));
        // The bar holds a few percent, the loose folders a little, the menu the rest.
        fill(result.favoritesBar, wanted_ / 30);
        fill(result.rootItems[0], wanted_ / 50);
        fill(result.rootItems[1], wanted_ / 100);
        // The menu takes whatever the earlier fills left. For 20000 bookmarks: 666 in the bar, 400
        // and 200 in the two loose folders, 18734 in the menu.
        fill(*result.bookmarksMenu, wanted_ - made_);
        return result;
    }

private:
    // Fills the folder breadth first with `count` more bookmarks; folders of
    // the last level may stay empty.
    void fill(BookmarkNode& top, int count) {
        int target = made_ + count;
        std::deque<std::pair<BookmarkNode*, int>> queue{{&top, 1}};
        // Each size is clipped to the count still missing, so exactly `count` bookmarks are made.
        while (made_ < target) {
            // The top folder gains a child only while the queue is empty. No queued pointer can
            // then point into the vector that may reallocate.
            if (queue.empty()) {
                top.children.push_back(BookmarkNode::folder(uuid(random_), folderTitle(random_)));
                queue.emplace_back(&top.children.back(), 2);
            }
            auto [folder, depth] = queue.front();
            queue.pop_front();
            int size = std::min(folderSize(random_), target - made_);
            int subfolders = subfolderCount(random_, depth);
            // The top folder always gets at least four subfolders, so the walk has somewhere to go
            // after it.
            if (folder == &top && subfolders == 0) subfolders = 4;
            std::vector<BookmarkNode> items;
            for (int i = 0; i < size; ++i) items.push_back(bookmark());
            for (int i = 0; i < subfolders; ++i) {
                // Seven times in ten a folder goes among the first three positions, otherwise
                // anywhere. below(items.size()+1) also allows the end.
                std::size_t at = random_.chance(70) ? random_.below(std::min<std::size_t>(items.size(), 3) + 1)
                                                    : random_.below(items.size() + 1);
                items.insert(items.begin() + static_cast<long>(at),
                             BookmarkNode::folder(uuid(random_), folderTitle(random_)));
            }
            // Appended after what an earlier pass put there (the top folder only).
            std::size_t first = folder->children.size();
            for (BookmarkNode& item : items) folder->children.push_back(std::move(item));
            // Only the children appended in this pass are queued, at the next depth. Their
            // addresses are taken after every push_back, so they stay valid.
            for (std::size_t i = first; i < folder->children.size(); ++i) {
                if (folder->children[i].isFolder()) queue.emplace_back(&folder->children[i], depth + 1);
            }
        }
    }

    BookmarkNode bookmark() {
        std::uint64_t number = static_cast<std::uint64_t>(made_++);
        // One in twenty repeats the URL of an earlier bookmark.
        if (number > 0 && random_.chance(5)) number = random_.below(number);
        return BookmarkNode::bookmark(uuid(random_), bookmarkTitle(random_), urlNumber(seed_, number));
    }

    Random random_;
    std::uint64_t seed_;
    int wanted_;
    int made_ = 0;
};

ChromeBookmarks emptyProfile() {
    ChromeBookmarks chrome;
    constexpr double profileMade = 1.4e12;
    // The three roots share one creation date and take the ids "1" to "3", so synced items start
    // above them.
    chrome.roots.push_back({BookmarkNode("1", "Bookmarks bar", std::nullopt, {}, profileMade), "bookmarks-bar", false});
    chrome.roots.push_back({BookmarkNode("2", "Other bookmarks", std::nullopt, {}, profileMade), "other", false});
    chrome.roots.push_back({BookmarkNode("3", "Mobile bookmarks", std::nullopt, {}, profileMade), "mobile", false});
    return chrome;
}

// The profile a sync of `reference` leaves: the same items with the
// browser's ids, counting up from `firstID`, and unique dates; with the links.
std::pair<ChromeBookmarks, TextMap<LinkRecord>> syncedProfile(const SafariBookmarks& reference, long firstID) {
    ChromeBookmarks chrome = emptyProfile();
    TextMap<LinkRecord> links;
    long next = firstID;
    std::vector<std::pair<const BookmarkNode*, BookmarkNode*>> pending;
    auto enter = [&](const std::vector<BookmarkNode>& from, BookmarkNode& into) {
        std::size_t first = into.children.size();
        for (const BookmarkNode& item : from) {
            std::string id = std::to_string(next);
            // Each item's date is one second after the previous one's. With firstID 10, the first
            // item gets id "10" and date 1.5e12 + 10000.
            double date = 1.5e12 + static_cast<double>(next++) * 1000.0;
            into.children.push_back(BookmarkNode(id, item.title, item.url, {}, date));
            // The link is keyed by the reference item's id and records the browser id with the
            // title and URL on both sides.
            links.emplace(item.id, LinkRecord{id, item.title, item.url, item.title, item.url, date});
        }
        // The pairs are recorded only after the loop, once `into.children` has stopped growing, so
        // the target pointers stay valid.
        for (std::size_t i = 0; i < from.size(); ++i) pending.emplace_back(&from[i], &into.children[first + i]);
    };
    enter(reference.favoritesBar.children, chrome.roots[0].folder);
    // Two lists enter Other: its children must not move in between.
    chrome.roots[1].folder.children.reserve(
        (reference.bookmarksMenu ? reference.bookmarksMenu->children.size() : 0) + reference.rootItems.size());
    if (reference.bookmarksMenu) enter(reference.bookmarksMenu->children, chrome.roots[1].folder);
    enter(reference.rootItems, chrome.roots[1].folder);
    // A stack of folders still to fill, taken last-in first. Leaves are pushed too, but their
    // empty child lists add nothing.
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        enter(source->children, *target);
    }
    return {std::move(chrome), std::move(links)};
}

// One in a hundred bookmarks edited: retitled, moved to the front of the next
// folder that is walked, removed, or joined by a new bookmark, in turn.
class Edits {
public:
    explicit Edits(std::uint64_t seed) : random_(seed) {}

    void apply(BookmarkNode& top) {
        // Folders are walked depth first from a stack. seen_ counts bookmarks across every apply
        // call, so the cycle of edits runs on through all roots.
        std::vector<BookmarkNode*> pending{&top};
        while (!pending.empty()) {
            BookmarkNode* folder = pending.back();
            pending.pop_back();
            // The bookmarks picked up for moving start the next folder's list. clear() then puts
            // the moved-from vector in a known empty state.
            std::vector<BookmarkNode> result = std::move(moving_);
            moving_.clear();
            for (BookmarkNode& item : folder->children) {
                if (item.isFolder()) {
                    result.push_back(std::move(item));
                    continue;
                }
                if (++seen_ % 100 != 0) {
                    result.push_back(std::move(item));
                    continue;
                }
                // The cycle starts at 100 with a move, then 200 removes, 300 adds a bookmark after
                // the current one, and 400 retitles.
                switch ((seen_ / 100) % 4) {
                    case 0: item.title += " (edited)"; result.push_back(std::move(item)); break;
                    case 1: moving_.push_back(std::move(item)); break;
                    case 2: break;
                    default:
                        result.push_back(std::move(item));
                        result.push_back(BookmarkNode::bookmark(uuid(random_), bookmarkTitle(random_),
                                                                "https://added.example.net/" + std::to_string(seen_)));
                }
            }
            folder->children = std::move(result);
            // Subfolders are pushed only after the children vector is replaced, so the pointers
            // refer to the final vector.
            for (BookmarkNode& child : folder->children) {
                if (child.isFolder()) pending.push_back(&child);
            }
        }
    }

    // What is still on its way when the walk ends lands in the last folder.
    void finish(BookmarkNode& folder) {
        // Called after the last apply, so a move picked up in the final folder walked is not lost.
        for (BookmarkNode& item : moving_) folder.children.push_back(std::move(item));
        moving_.clear();
    }

private:
    Random random_;
    int seen_ = 0;
    std::vector<BookmarkNode> moving_;
};

// ---- writing Safari's file ----

// A binary property list written as Safari's own writer lays it out: every
// object once, equal strings and numbers shared, four-byte references.
class BinaryPlistWriter {
public:
    using Ref = std::uint32_t;

    BinaryPlistWriter() : bytes_("bplist00") {}

    Ref string(std::string_view text) {
        // Equal strings are written once; a repeated text returns the number given the first time.
        auto [entry, isNew] = strings_.try_emplace(std::string(text), 0);
        if (!isNew) return entry->second;
        entry->second = begin();
        if (text::isASCII(text)) {
            // ASCII goes out as one byte per character under type 0x5. Anything else goes out
            // under type 0x6 as big-endian UTF-16, with the length counted in code units: "Café"
            // is 4 units, 8 bytes.
            marker(0x5, text.size());
            bytes_ += text;
        } else {
            icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
            marker(0x6, static_cast<std::uint64_t>(wide.length()));
            for (int32_t i = 0; i < wide.length(); ++i) {
                char16_t unit = wide.charAt(i);
                bytes_ += static_cast<char>(unit >> 8);
                bytes_ += static_cast<char>(unit & 0xFF);
            }
        }
        return entry->second;
    }

    Ref unsignedInteger(std::uint64_t value) {
        auto [entry, isNew] = integers_.try_emplace(value, 0);
        if (!isNew) return entry->second;
        entry->second = begin();
        integer(value);
        return entry->second;
    }

    Ref boolean(bool value) {
        Ref& ref = value ? true_ : false_;
        // Each boolean value is written at most once and then shared.
        if (ref == unset) {
            ref = begin();
            bytes_ += static_cast<char>(value ? 0x09 : 0x08);
        }
        return ref;
    }

    // A container's number, taken before its contents are written.
    Ref reserve() {
        // A zero placeholder offset holds the number until array or dictionary records where the
        // container actually starts.
        offsets_.push_back(0);
        return static_cast<Ref>(offsets_.size() - 1);
    }

    // Every item must already have its number. Only the references are written here.
    void array(Ref ref, const std::vector<Ref>& items) {
        offsets_[ref] = bytes_.size();
        marker(0xA, items.size());
        for (Ref item : items) reference(item);
    }

    void dictionary(Ref ref, const std::vector<std::pair<std::string_view, Ref>>& entries) {
        std::vector<Ref> keys;
        // The key strings are written first, because string appends their bytes. Taking the offset
        // before them would point the container at a key.
        for (const auto& entry : entries) keys.push_back(string(entry.first));
        offsets_[ref] = bytes_.size();
        marker(0xD, entries.size());
        for (Ref key : keys) reference(key);
        for (const auto& entry : entries) reference(entry.second);
    }

    Ref dictionary(const std::vector<std::pair<std::string_view, Ref>>& entries) {
        Ref ref = reserve();
        dictionary(ref, entries);
        return ref;
    }

    std::string finish(Ref top) && {
        std::uint64_t table = bytes_.size();
        // 1, 2, 4 or 8 bytes, the widths Safari's writer uses.
        unsigned offsetSize = table <= 0xFF ? 1 : table <= 0xFFFF ? 2 : table <= 0xFFFFFFFF ? 4 : 8;
        for (std::uint64_t offset : offsets_) bigEndian(offset, offsetSize);
        // The 32-byte trailer holds 6 unused bytes, the offset and reference widths, then the
        // object count, the top object's number and the table's start, each 8 bytes big-endian.
        bytes_.append(6, '\0');
        bytes_ += static_cast<char>(offsetSize);
        bytes_ += static_cast<char>(refSize);
        bigEndian(offsets_.size(), 8);
        bigEndian(top, 8);
        bigEndian(table, 8);
        return std::move(bytes_);
    }

private:
    static constexpr unsigned refSize = 4;
    static constexpr Ref unset = ~Ref{0};

    Ref begin() {
        offsets_.push_back(bytes_.size());
        return static_cast<Ref>(offsets_.size() - 1);
    }
    void bigEndian(std::uint64_t value, unsigned size) {
        for (unsigned i = size; i-- > 0;) bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    void integer(std::uint64_t value) {
        // The integer's width is 1, 2, 4 or 8 bytes, as the low nibble's power of two: 300 becomes
        // 0x11 0x01 0x2C.
        unsigned power = value <= 0xFF ? 0 : value <= 0xFFFF ? 1 : value <= 0xFFFFFFFF ? 2 : 3;
        bytes_ += static_cast<char>(0x10 | power);
        bigEndian(value, 1u << power);
    }
    void marker(unsigned type, std::uint64_t length) {
        // Lengths under 15 fit in the marker's low nibble. Longer ones set it to 0xF and follow
        // with an integer object, so 20 becomes 0x5F 0x10 0x14.
        if (length < 15) {
            bytes_ += static_cast<char>((type << 4) | length);
            return;
        }
        bytes_ += static_cast<char>((type << 4) | 0xF);
        integer(length);
    }
    void reference(Ref ref) { bigEndian(ref, refSize); }

    std::string bytes_;
    std::vector<std::uint64_t> offsets_;
    std::unordered_map<std::string, Ref> strings_;
    std::unordered_map<std::uint64_t, Ref> integers_;
    Ref true_ = unset, false_ = unset;
};

using Entries = std::vector<std::pair<std::string_view, BinaryPlistWriter::Ref>>;

// One node's dictionary; a folder's is written once its children are.
BinaryPlistWriter::Ref leafEntry(BinaryPlistWriter& out, const BookmarkNode& node, Random& random) {
    // The nested dictionaries are written before the node's own, since their numbers must exist
    // when it is written. Each call draws a new ServerID, so these strings are never shared.
    BinaryPlistWriter::Ref uri = out.dictionary({{"title", out.string(node.title)}});
    BinaryPlistWriter::Ref nonSync = out.dictionary({{"neverFetchMetadata", out.boolean(false)}});
    BinaryPlistWriter::Ref sync = out.dictionary({{"ServerID", out.string(uuid(random))}});
    return out.dictionary({{"WebBookmarkUUID", out.string(node.id)},
                           {"ReadingListNonSync", nonSync},
                           {"URLString", out.string(*node.url)},
                           {"Sync", sync},
                           {"WebBookmarkType", out.string("WebBookmarkTypeLeaf")},
                           {"URIDictionary", uri}});
}

BinaryPlistWriter::Ref plistTree(BinaryPlistWriter& out, const BookmarkNode& top, Random& random) {
    struct Frame {
        const BookmarkNode* node;
        BinaryPlistWriter::Ref ref;
        std::vector<BinaryPlistWriter::Ref> children;
    };
    // The folder's number is reserved before its children are written, so its parent can refer to
    // it, and the folder's dictionary is written after them.
    std::vector<Frame> stack{{&top, out.reserve(), {}}};
    BinaryPlistWriter::Ref result = stack.back().ref;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // The count of references gathered so far doubles as the index of the next child to visit.
        if (frame.children.size() < frame.node->children.size()) {
            const BookmarkNode& child = frame.node->children[frame.children.size()];
            if (child.isFolder()) {
                BinaryPlistWriter::Ref ref = out.reserve();
                frame.children.push_back(ref);
                // push_back may reallocate the stack and invalidate `frame`, so the loop continues
                // at once without touching it.
                stack.push_back({&child, ref, {}});
            } else {
                frame.children.push_back(leafEntry(out, child, random));
            }
            continue;
        }
        BinaryPlistWriter::Ref children = out.reserve();
        out.array(children, frame.children);
        BinaryPlistWriter::Ref sync = out.dictionary({{"ServerID", out.string(uuid(random))}});
        out.dictionary(frame.ref, {{"WebBookmarkUUID", out.string(frame.node->id)},
                                   {"Children", children},
                                   {"Sync", sync},
                                   {"WebBookmarkType", out.string("WebBookmarkTypeList")},
                                   {"Title", out.string(frame.node->title)}});
        stack.pop_back();
    }
    return result;
}

// ---- writing the extension's reply ----

void appendString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string integer(double value) {
    // Truncates toward zero, so the JSON carries whole milliseconds.
    return std::to_string(static_cast<long long>(value));
}

// Writes one node's keys as the browser's tree nodes carry them; a folder is
// left open at its children's array.
void openNode(std::string& out, const BookmarkNode& node, const std::string& parentID, std::size_t index) {
    out += "{\"id\":";
    appendString(out, node.id);
    out += ",\"parentId\":";
    appendString(out, parentID);
    out += ",\"index\":" + std::to_string(index) + ",\"title\":";
    appendString(out, node.title);
    if (node.url) {
        out += ",\"url\":";
        appendString(out, *node.url);
    }
    if (node.dateAdded) out += ",\"dateAdded\":" + integer(*node.dateAdded);
    if (node.isFolder()) {
        // The group date is always five seconds after the added date.
        if (node.dateAdded) out += ",\"dateGroupModified\":" + integer(*node.dateAdded + 5000);
        out += ",\"children\":[";
    } else {
        // A leaf is closed here. The caller closes a folder with ']' and '}' once its children are
        // written.
        out += '}';
    }
}

}  // namespace

RealisticTree RealisticTree::generate(int bookmarks, std::uint64_t seed) {
    RealisticTree tree;
    tree.reference = Generator(bookmarks, seed).reference();
    // Browser ids start at 10, above the three roots' ids.
    auto [target, links] = syncedProfile(tree.reference, 10);
    tree.target = std::move(target);
    tree.links = std::move(links);
    return tree;
}

SyncInput SyncInput::make(SyncCase which, int bookmarks, bool read) {
    RealisticTree tree = RealisticTree::generate(bookmarks);
    SyncInput input;
    input.options = optionsFor(which);
    switch (which) {
        case SyncCase::noChange:
            // Links and target both match the reference, so the sync finds nothing to change.
            input.links = std::move(tree.links);
            break;
        case SyncCase::onePercentEdits: {
            // The links describe the tree before the edits, which are made to the reference
            // afterwards.
            input.links = std::move(tree.links);
            Edits edits(7);
            edits.apply(tree.reference.favoritesBar);
            edits.apply(*tree.reference.bookmarksMenu);
            for (BookmarkNode& item : tree.reference.rootItems) edits.apply(item);
            edits.finish(tree.reference.rootItems.back());
            break;
        }
        case SyncCase::firstSync:
            // The target holds the same items under ids from 5000 while the links stay empty, so
            // every item must be matched anew.
            tree.target = syncedProfile(tree.reference, 5000).first;
            break;
    }
    input.plist = safariPlist(tree.reference);
    input.treeReply = bench::treeReply(tree.target, "5B0F6C1E-3A52-4D0B-9C51-0E8A7F1D2C43");
    // Without `read`, only the byte forms are filled.
    if (!read) return input;
    // What a sync works on is what it reads: strings repaired, Safari's dates absent.
    input.reference = SafariBookmarksReader::parse(input.plist);
    input.target = *ExtensionMessage::read(input.treeReply).tree;
    return input;
}

PlanOptions SyncInput::optionsFor(SyncCase which) {
    PlanOptions options;
    // Only the first sync may adopt items freely. The other cases adopt only exact matches.
    options.adoption = which == SyncCase::firstSync ? AdoptionPolicy::full : AdoptionPolicy::exactOnly;
    options.chromeOnly = ChromeOnlyItems::keep;
    // The URL is passed through unchanged, so canonical forms never merge two URLs.
    options.canonicalURL = [](const std::string& url) { return std::optional<std::string>(url); };
    return options;
}

std::string safariPlist(const SafariBookmarks& bookmarks) {
    // A fixed seed of its own, so the same bookmarks always give the same bytes, and the tree's
    // generator is left untouched.
    Random random(99);
    BinaryPlistWriter out;
    std::vector<BinaryPlistWriter::Ref> children;
    children.push_back(out.dictionary({{"WebBookmarkUUID", out.string(uuid(random))},
                                       {"WebBookmarkType", out.string("WebBookmarkTypeProxy")},
                                       {"Title", out.string("History")},
                                       {"WebBookmarkIdentifier", out.string("History")}}));
    // The bar and menu are copied under the titles Safari gives them, whatever their titles in
    // `bookmarks`.
    BookmarkNode bar = BookmarkNode::folder(bookmarks.favoritesBar.id, "BookmarksBar");
    bar.children = bookmarks.favoritesBar.children;
    children.push_back(plistTree(out, bar, random));
    if (bookmarks.bookmarksMenu) {
        BookmarkNode menu = BookmarkNode::folder(bookmarks.bookmarksMenu->id, "BookmarksMenu");
        menu.children = bookmarks.bookmarksMenu->children;
        children.push_back(plistTree(out, menu, random));
    }
    BookmarkNode readingList = BookmarkNode::folder(uuid(random), "com.apple.ReadingList");
    // The fifty reading-list entries use URL seed 5, apart from the bookmarks' own seed.
    for (int i = 0; i < 50; ++i) {
        readingList.children.push_back(
            BookmarkNode::bookmark(uuid(random), bookmarkTitle(random), urlNumber(5, static_cast<std::uint64_t>(i))));
    }
    children.push_back(plistTree(out, readingList, random));
    for (const BookmarkNode& item : bookmarks.rootItems) children.push_back(plistTree(out, item, random));

    // The list's number is taken after every child is written, since it is reserved only once
    // their numbers are known.
    BinaryPlistWriter::Ref list = out.reserve();
    out.array(list, children);
    BinaryPlistWriter::Ref root = out.dictionary({{"WebBookmarkFileVersion", out.unsignedInteger(1)},
                                                  {"WebBookmarkUUID", out.string(uuid(random))},
                                                  {"Children", list},
                                                  {"Title", out.string("")},
                                                  {"WebBookmarkType", out.string("WebBookmarkTypeList")}});
    return std::move(out).finish(root);
}

std::string treeReply(const ChromeBookmarks& bookmarks, const std::string& requestID) {
    std::string out = "{\"type\":\"tree\",\"id\":";
    appendString(out, requestID);
    out += ",\"tree\":{\"roots\":[";
    struct Frame {
        const BookmarkNode* node;
        std::size_t next = 0;
    };
    for (std::size_t r = 0; r < bookmarks.roots.size(); ++r) {
        const ChromeBookmarks::Root& root = bookmarks.roots[r];
        if (r > 0) out += ',';
        // Roots get parent "0" and their position as index.
        openNode(out, root.folder, "0", r);
        std::vector<Frame> stack{{&root.folder}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.node->children.size()) {
                const BookmarkNode& child = frame.node->children[frame.next];
                if (frame.next > 0) out += ',';
                openNode(out, child, frame.node->id, frame.next++);
                // The loop continues without using `frame` again, because push_back may reallocate
                // the stack.
                if (child.isFolder()) stack.push_back({&child});
                continue;
            }
            stack.pop_back();
            out += ']';
            // Only a root is left to close here, and its extra keys must come before its closing
            // brace.
            if (stack.empty()) {
                // The root's own keys after its children.
                if (root.folderType) {
                    out += ",\"folderType\":";
                    appendString(out, *root.folderType);
                }
                if (root.syncing) out += std::string(",\"syncing\":") + (*root.syncing ? "true" : "false");
            }
            out += '}';
        }
    }
    out += "]}}";
    return out;
}

std::uint64_t planDigest(const SyncPlan& plan) {
    std::string text;
    // Every part of the plan is written as text in the order its containers give, then hashed, so
    // two plans share a digest when their texts are equal.
    for (const ChromeOperation& operation : plan.operations) text += operation.toJson().dump() + "\n";
    for (const auto& [id, ref] : plan.links) text += id + "=" + ref.toJson().dump() + "\n";
    for (const auto& [ref, pending] : plan.pendingCreations) text += ref + "=" + pending.toJson().dump() + "\n";
    for (const auto& [id, record] : plan.orphanRecords) text += id + "=" + record.toJson().dump() + "\n";
    for (const std::string& id : plan.removedIDs) text += id + "\n";
    text += plan.summary.toJson().dump();
    // The counts are appended separated by spaces, with the confirmation flag as 0 or 1.
    for (int count : {plan.chromeOnlyBookmarks, plan.chromeOnlyRemoved, plan.chromeOnlyCopies,
                      plan.movedFromOtherFolders, plan.keptFolders, plan.trustedLinks, plan.distrustedLinks,
                      plan.missingLinks, plan.requiresConfirmation ? 1 : 0}) {
        text += ' ';
        text += std::to_string(count);
    }
    std::uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ULL;
    return hash;
}

}  // namespace quendral::bench
