#pragma once

#include <compare>
#include <cstddef>
#include <vector>

namespace quendral {

// The number of an id in one of the three id spaces of a two-way merge: the
// reference tree's, the target tree's and the merged tree's. Each space has
// its own type, so a number of one is never taken for a number of another;
// conversions are spelled out by the merge. The two containers are 0 ("bar")
// and 1 ("other") in every space.
template <typename Space>
class MergeIndex {
public:
    constexpr MergeIndex() = default;  // none
    constexpr explicit MergeIndex(std::size_t number) : number_(static_cast<int>(number)) {}

    static constexpr MergeIndex bar() { return MergeIndex(0); }
    static constexpr MergeIndex other() { return MergeIndex(1); }

    constexpr bool isNone() const { return number_ < 0; }
    constexpr bool isContainer() const { return number_ == 0 || number_ == 1; }
    // The position in a table of this space; never for none.
    constexpr std::size_t at() const { return static_cast<std::size_t>(number_); }

    friend constexpr bool operator==(MergeIndex, MergeIndex) = default;
    friend constexpr auto operator<=>(MergeIndex, MergeIndex) = default;

private:
    int number_ = -1;
};

using ReferenceIndex = MergeIndex<struct ReferenceSpace>;
using TargetIndex = MergeIndex<struct TargetSpace>;
using MergedIndex = MergeIndex<struct MergedSpace>;

// A table by the numbers of one space.
template <typename Index, typename T>
class MergeTable {
public:
    void assign(std::size_t count, const T& value) { items_.assign(count, value); }
    void resize(std::size_t count) { items_.resize(count); }
    std::size_t size() const { return items_.size(); }
    bool covers(Index index) const { return !index.isNone() && index.at() < items_.size(); }

    decltype(auto) operator[](Index index) { return items_[index.at()]; }
    decltype(auto) operator[](Index index) const { return items_[index.at()]; }

private:
    std::vector<T> items_;
};

}  // namespace quendral
