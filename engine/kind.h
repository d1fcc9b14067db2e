#pragma once
// Codes with names of their own (ground kinds, building kinds, ...) are enum
// classes over the byte they are stored as. A code that comes from outside (a
// save, a message byte) becomes one only through `kind_from`, which refuses a
// value the kind does not name rather than carrying it along.
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace eng {

// A kind takes part by declaring `constexpr bool known_kind(K)` beside itself:
// true for the values it names.
template <typename K>
concept Kind = std::is_enum_v<K> && requires(K k) {
    { known_kind(k) } -> std::same_as<bool>;
};

// The stored value of a kind: what hashes, grids and files hold.
template <typename K>
    requires std::is_enum_v<K>
constexpr std::underlying_type_t<K> code_of(K k) {
    return static_cast<std::underlying_type_t<K>>(k);
}

// The kind of an outside code, or none when the kind has no such value.
template <Kind K, std::integral I>
constexpr std::optional<K> kind_from(I code) {
    using U = std::underlying_type_t<K>;
    if (!std::in_range<U>(code)) return std::nullopt;
    const K k = static_cast<K>(code);
    if (!known_kind(k)) return std::nullopt;
    return k;
}

}  // namespace eng
