#pragma once
// Open-addressing tables keyed by a 24-bit colour (red << 16 | green << 8 |
// blue). Textures hold few colours and long runs of one colour, so the table
// starts small, stays in cache, and grows only for photo-like images.
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace velmora {

// Pixel word as loaded from memory on a little-endian machine: r | g<<8 | b<<16 | a<<24.
inline std::uint32_t load_pixel(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
inline std::uint32_t pixel_key(std::uint32_t word) { return __builtin_bswap32(word) >> 8; }
inline std::uint8_t pixel_alpha(std::uint32_t word) { return static_cast<std::uint8_t>(word >> 24); }

template <class Value>
class ColorTable {
public:
    static constexpr std::uint32_t kEmpty = 0xffffffffu;  // no 24-bit key has the top byte set

    explicit ColorTable(std::uint32_t initial_bits = 10) { reset(initial_bits); }

    // The value of `key`, inserted value-initialised when new.
    Value& operator[](std::uint32_t key) {
        std::uint32_t i = find_slot(key);
        if (keys_[i] == kEmpty) {
            if ((size_ + 1) * 2 > keys_.size()) {
                grow();
                i = find_slot(key);
            }
            keys_[i] = key;
            values_[i] = Value{};
            ++size_;
        }
        return values_[i];
    }

    const Value* find(std::uint32_t key) const {
        std::uint32_t i = find_slot(key);
        return keys_[i] == kEmpty ? nullptr : &values_[i];
    }

    std::size_t size() const { return size_; }

    template <class F>
    void for_each(F&& visit) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] != kEmpty) visit(keys_[i], values_[i]);
    }

private:
    void reset(std::uint32_t bits) {
        bits_ = bits;
        keys_.assign(std::size_t(1) << bits, kEmpty);
        values_.assign(std::size_t(1) << bits, Value{});
        size_ = 0;
    }

    std::uint32_t find_slot(std::uint32_t key) const {
        const std::uint32_t mask = static_cast<std::uint32_t>(keys_.size() - 1);
        std::uint32_t i = (key * 0x9e3779b1u) >> (32 - bits_);
        while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask;
        return i;
    }

    void grow() {
        std::vector<std::uint32_t> old_keys = std::move(keys_);
        std::vector<Value> old_values = std::move(values_);
        reset(bits_ + 1);
        for (std::size_t i = 0; i < old_keys.size(); ++i) {
            if (old_keys[i] == kEmpty) continue;
            std::uint32_t j = find_slot(old_keys[i]);
            keys_[j] = old_keys[i];
            values_[j] = std::move(old_values[i]);
            ++size_;
        }
    }

    std::uint32_t bits_ = 0;
    std::vector<std::uint32_t> keys_;
    std::vector<Value> values_;
    std::size_t size_ = 0;
};

// A set of colours: the table with an unused one-byte payload.
using ColorSet = ColorTable<std::uint8_t>;

}  // namespace velmora
