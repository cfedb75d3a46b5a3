// The lists a command line is read into: its words, its positional
// arguments, the options given. A command line of up to WORDS_IN_PLACE
// words is kept in place, so that reading one allocates nothing (the tool's
// start-up stays clear of the heap); a longer one moves to the heap, and no
// word is ever refused for the count.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace zarn_exchange::tool {

// Enough for any command line typed by hand or made by a script for one
// transfer, a few files or a few words.
inline constexpr std::size_t WORDS_IN_PLACE = 16;

// A list that only grows: the items in order, contiguous (a span reads
// it), in place until there are more than WORDS_IN_PLACE, then all of them
// on the heap. It holds no pointer to itself, so it copies and moves as its
// members do.
template <typename Item>
class WordList {
public:
    void push_back(const Item& item) {
        if (spilled_.empty() && size_ < in_place_.size()) {
            in_place_[size_] = item;
        } else {
            if (spilled_.empty()) {
                spilled_.reserve(2 * in_place_.size());
                spilled_.assign(in_place_.begin(), in_place_.end());
            }
            spilled_.push_back(item);
        }
        ++size_;
    }

    [[nodiscard]] const Item* data() const noexcept {
        return spilled_.empty() ? in_place_.data() : spilled_.data();
    }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] const Item* begin() const noexcept { return data(); }
    [[nodiscard]] const Item* end() const noexcept { return data() + size_; }
    [[nodiscard]] const Item& operator[](std::size_t at) const noexcept { return data()[at]; }
    [[nodiscard]] const Item& front() const noexcept { return data()[0]; }
    [[nodiscard]] const Item& back() const noexcept { return data()[size_ - 1]; }

private:
    std::array<Item, WORDS_IN_PLACE> in_place_{};
    std::vector<Item> spilled_;  // empty until the list outgrows in_place_
    std::size_t size_ = 0;
};

}  // namespace zarn_exchange::tool
