#pragma once
// For the UI passes: one walk over the tables of UI nodes a frame, listing every node and
// which of a few of its components changed. A query per component type pays each of the many
// small tables a HUD makes once per type; this pays it once.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/app.h"

namespace eng::ui {

// `State` is the QueryState of the tables walked; `Watched` the types whose changes are told.
template <typename State, typename... Watched>
class TableScan {
public:
    static constexpr std::size_t watched = sizeof...(Watched);
    static_assert(((!is_sparse_v<Watched>) && ...), "sparse components live outside the tables");

    // Calls `row(table, entity)` for every entity of the tables, in table order, and then
    // `hit(entity, k)` for each whose k-th watched type changed after `since`.
    template <typename Row, typename Hit>
    void scan(World& w, Tick since, Row&& row, Hit&& hit) {
        state_.update(w);
        const auto& tables = w.tables();
        const std::array<TypeId, watched> types{type_id<Watched>()...};
        const Tick now = w.change_tick();
        const auto& matched = state_.matched();
        // Room for every UI table a game makes, taken with the first scan: a mix of node
        // components first met in play asks for no memory.
        if (cols_.capacity() < matched.size() || cols_.capacity() == 0) {
            const std::size_t room = std::max<std::size_t>(2 * matched.size(), 512);
            cols_.reserve(room);
            reshapes_.reserve(room);
        }
        for (std::size_t m = 0; m < matched.size(); ++m) {
            Table& t = *tables[matched[m]];
            if (m == cols_.size()) {
                cols_.emplace_back();
                for (std::size_t k = 0; k < watched; ++k) cols_.back()[k] = t.column_of(types[k]);
            }
            if (m == reshapes_.size()) reshapes_.push_back(0);
            reshapes_[m] = t.reshapes;
            // Most tables of a game's UI are empty at any time: nodes come and go.
            const std::size_t n = t.size();
            if (n == 0) continue;
            const Entity* entities = t.entities.data();
            for (std::size_t r = 0; r < n; ++r) row(matched[m], entities[r]);
            hits(t, m, since, now, hit);
        }
    }

    // As scan(), but `row` is called only when the rows may differ from those the last call
    // (of either) listed: a table came, or one of them had a row come or go. True when called.
    template <typename Row, typename Hit>
    bool scan_if_reshaped(World& w, Tick since, Row&& row, Hit&& hit) {
        state_.update(w);
        const auto& tables = w.tables();
        const auto& matched = state_.matched();
        bool same = reshapes_.size() == matched.size();
        for (std::size_t m = 0; same && m < matched.size(); ++m) same = tables[matched[m]]->reshapes == reshapes_[m];
        if (!same) {
            scan(w, since, row, hit);
            return true;
        }
        const Tick now = w.change_tick();
        for (std::size_t m = 0; m < matched.size(); ++m) {
            Table& t = *tables[matched[m]];
            const std::size_t n = t.size();
            if (n == 0) continue;
            hits(t, m, since, now, hit);
        }
        return false;
    }

private:
    template <typename Hit>
    void hits(Table& t, std::size_t m, Tick since, Tick now, Hit& hit) {
        const Entity* entities = t.entities.data();
        const std::size_t n = t.size();
        for (std::size_t k = 0; k < watched; ++k) {
            if (cols_[m][k] < 0) continue;
            Column& column = t.columns[std::size_t(cols_[m][k])];
            if (!tick_is_newer(*column.newest_changed(), since, now)) continue;
            const Tick* changed = column.changed_ticks();
            for (std::size_t r = 0; r < n; ++r)
                if (tick_is_newer(changed[r], since, now)) hit(entities[r], k);
        }
    }

    State state_;
    std::vector<std::array<int, watched>> cols_;  // by matched table: each watched type's column, or -1
    // By matched table: its count of rows come and gone when scan() last listed them.
    std::vector<std::uint64_t> reshapes_;
};

}  // namespace eng::ui
