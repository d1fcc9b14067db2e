#pragma once
// The save files' number forms and line splitting, shared by the reader, the writer and
// the world list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "save/save.h"

namespace save::text {

// Plain decimal: no grouping, no leading zeros, "-" only for negatives.
void append_int(std::string& out, std::int64_t v);
void append_uint(std::string& out, std::uint64_t v);
void append_u128(std::string& out, u128 v);
// The shortest decimal that reads back as the same value, never with an exponent and
// without ".0" for whole numbers; "NaN", "inf", "-inf", and "-0" for negative zero.
void append_float(std::string& out, float v);
void append_double(std::string& out, double v);

// An optional "+" and decimal digits whose value fits the type.
std::optional<std::uint64_t> read_uint(std::string_view token, std::uint64_t max);
std::optional<std::uint32_t> read_u32(std::string_view token);
std::optional<std::uint64_t> read_u64(std::string_view token);
std::optional<std::uint8_t> read_u8(std::string_view token);
// The same with "+" or "-".
std::optional<std::int64_t> read_s64(std::string_view token);
std::optional<u128> read_u128(std::string_view token);
// Sign, digits with an optional point (a digit on one side at least) and exponent, or
// the words inf, infinity and nan in any case; past the type's range: an infinity or 0.
std::optional<float> read_f32(std::string_view token);
std::optional<double> read_f64(std::string_view token);

bool valid_utf8(std::string_view bytes);

// Splits a line at runs of white space, Unicode's included, into `out` (cleared first).
void split_tokens(std::string_view line, std::vector<std::string_view>& out);

// The next line of `rest` without its "\n" and a "\r" before it; `rest` moves past it.
std::string_view next_line(std::string_view& rest);

std::string_view trim(std::string_view s);

}  // namespace save::text
