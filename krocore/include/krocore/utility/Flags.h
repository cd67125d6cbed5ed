// A word of flag bits, as the byte streams take it.
#pragma once

namespace krocore {
namespace utility {

template <class Word>
class Flags {
public:
    constexpr Flags() noexcept = default;
    constexpr explicit Flags(Word bits) noexcept : mBits(bits) {}
    constexpr Word Bits() const noexcept { return mBits; }
    constexpr bool Has(Word bit) const noexcept { return (mBits & bit) == bit; }

private:
    Word mBits = 0;
};

}  // namespace utility
}  // namespace krocore
