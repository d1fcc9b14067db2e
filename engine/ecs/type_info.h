#pragma once
// Runtime descriptions of component, resource and message types.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/ecs/entity.h"

namespace eng {

class World;

using TypeId = std::uint32_t;

// Components that come and go often (markers) may live in a sparse set instead of the
// archetype tables: `static constexpr eng::Storage storage = eng::Storage::Sparse;`
enum class Storage { Table, Sparse };

// A component may react to being inserted or removed (hierarchy links, required
// companions): `static void on_insert(World&, Entity)` / `static void on_remove(World&, Entity)`.
using ComponentHook = void (*)(World&, Entity);

struct TypeInfo {
    std::string_view name;
    std::size_t size = 0;
    std::size_t align = 1;
    bool trivially_relocatable = false;
    Storage storage = Storage::Table;
    void (*move_construct)(void* dst, void* src) = nullptr;
    void (*destroy)(void* p) = nullptr;
    ComponentHook on_insert = nullptr;
    ComponentHook on_remove = nullptr;
};

// The text of template argument `key` in a __PRETTY_FUNCTION__ string.
constexpr std::string_view pretty_argument(std::string_view pretty, std::string_view key) {
    const auto start = pretty.find(key) + key.size();
    return pretty.substr(start, pretty.find_first_of(";]", start) - start);
}

template <typename T>
constexpr std::string_view type_name() {
    return pretty_argument(__PRETTY_FUNCTION__, "T = ");
}

// Called once per type (type_id keeps the answer); type_info takes no lock and its
// reference stays valid as more types register.
TypeId register_type(const TypeInfo& info);
const TypeInfo& type_info(TypeId id);

template <typename T>
TypeInfo make_type_info() {
    TypeInfo info;
    info.name = type_name<T>();
    info.size = sizeof(T);
    info.align = alignof(T);
    info.trivially_relocatable = std::is_trivially_copyable_v<T>;
    if constexpr (requires { T::storage; }) info.storage = T::storage;
    info.move_construct = [](void* dst, void* src) { ::new (dst) T(std::move(*static_cast<T*>(src))); };
    info.destroy = [](void* p) { static_cast<T*>(p)->~T(); };
    if constexpr (requires(World& w, Entity e) { T::on_insert(w, e); }) info.on_insert = &T::on_insert;
    if constexpr (requires(World& w, Entity e) { T::on_remove(w, e); }) info.on_remove = &T::on_remove;
    return info;
}

template <typename T>
TypeId type_id() {
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "type_id takes a plain type");
    static const TypeId id = register_type(make_type_info<T>());
    return id;
}

}  // namespace eng
