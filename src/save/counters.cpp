// The counter lines: every named counter of `Stats` widened to a double, then the
// speed-trap and drift-zone results that are not zero.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/numeric.h"
#include "save/save.h"
#include "save/text.h"

namespace save {
namespace {

void store(std::uint32_t& field, double v) { field = eng::saturating_cast<std::uint32_t>(v); }
void store(std::uint64_t& field, double v) { field = eng::saturating_cast<std::uint64_t>(v); }
void store(float& field, double v) { field = static_cast<float>(v); }

using Setter = void (*)(economy::Stats&, double);

const std::unordered_map<std::string_view, Setter>& setters() {
    static const std::unordered_map<std::string_view, Setter> table = [] {
        std::unordered_map<std::string_view, Setter> t;
#define SAVE_COUNTER_SETTER(type, name) t.emplace(#name, [](economy::Stats& s, double v) { store(s.name, v); });
        ECONOMY_COUNTERS(SAVE_COUNTER_SETTER)
#undef SAVE_COUNTER_SETTER
        // A NaN would stick: neither clamp below lets it out.
        t["fame"] = [](economy::Stats& s, double v) {
            s.fame = std::isnan(v) ? 0.0f : std::clamp(static_cast<float>(v), 0.0f, 100.0f);
        };
        t["standing"] = [](economy::Stats& s, double v) {
            s.standing = std::isnan(v) ? 0.0f : std::clamp(static_cast<float>(v), -100.0f, 100.0f);
        };
        return t;
    }();
    return table;
}

// "friend3", "trap+7": the family's index, or none when the rest is not a number in range.
std::optional<std::size_t> indexed(std::string_view name, std::string_view family, std::size_t count) {
    if (!name.starts_with(family)) return std::nullopt;
    const auto i = text::read_uint(name.substr(family.size()), count - 1);
    return i ? std::optional<std::size_t>(*i) : std::nullopt;
}

void store_friend(economy::Stats& s, std::size_t i, double v) {
    std::uint32_t* friends[] = {&s.friend0, &s.friend1, &s.friend2, &s.friend3, &s.friend4,
                                &s.friend5, &s.friend6, &s.friend7, &s.friend8, &s.friend9};
    store(*friends[i], v);
}

}  // namespace

void append_counters(std::string& out, const economy::Stats& s) {
#define SAVE_COUNTER_LINE(type, name)                      \
    out += "counter " #name " ";                           \
    text::append_double(out, static_cast<double>(s.name)); \
    out += '\n';
    ECONOMY_COUNTERS(SAVE_COUNTER_LINE)
#undef SAVE_COUNTER_LINE
    for (std::size_t i = 0; i < s.traps.size(); ++i) {
        if (s.traps[i] == 0) continue;
        out += "counter trap";
        text::append_uint(out, i);
        out += ' ';
        text::append_uint(out, s.traps[i]);
        out += '\n';
    }
    for (std::size_t i = 0; i < s.drifts.size(); ++i) {
        if (s.drifts[i] == 0) continue;
        out += "counter drift";
        text::append_uint(out, i);
        out += ' ';
        text::append_uint(out, s.drifts[i]);
        out += '\n';
    }
}

void apply_counters(const std::vector<std::pair<std::string, double>>& counters, economy::Stats& stats) {
    const auto& table = setters();
    for (const auto& [name, value] : counters) {
        if (const auto it = table.find(name); it != table.end()) {
            it->second(stats, value);
        } else if (auto f = indexed(name, "friend", 10)) {
            // "friend+3" names the same counter as friend3.
            store_friend(stats, *f, value);
        } else if (auto t = indexed(name, "trap", stats.traps.size())) {
            stats.traps[*t] = eng::saturating_cast<std::uint16_t>(value);
        } else if (auto d = indexed(name, "drift", stats.drifts.size())) {
            stats.drifts[*d] = eng::saturating_cast<std::uint32_t>(value);
        }
    }
}

}  // namespace save
