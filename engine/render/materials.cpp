// Materials on the GPU: their uniform blocks, and the groups of materials that differ only in what instances carry.
#include "engine/render/renderer_impl.h"

namespace eng {
using namespace gpu;
namespace {

// The bytes of a material but for its colours, into `key`: equal bytes, one group.
void group_key(const Material& m, std::string& key) {
    const StandardMaterial& s = m.standard;
    key.clear();
    const auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
    put(m.shader);
    put(s.perceptual_roughness);
    put(s.metallic);
    put(s.reflectance);
    put(s.clear_coat);
    put(s.clear_coat_perceptual_roughness);
    put(s.alpha_mode);
    put(s.alpha_cutoff);
    put(s.unlit);
    put(s.double_sided);
    put(s.fog_enabled);
    put(s.depth_bias);
    for (ImageId t : m.textures) put(t);
    key.append(reinterpret_cast<const char*>(m.uniforms.data()), m.uniforms.size());
}

}  // namespace

void Renderer::set_material(MaterialId id, const Material& material) {
    impl_->changed_materials.note(id);
    if (!impl_->materials.contains(id)) impl_->forget_material(id);
    GpuMaterial& g = impl_->materials[id];
    g.group = g.group ? impl_->regroup(g.material, material) : impl_->acquire_group(material);
    g.material = material;
    if (!material.uniforms.empty()) {
        if (!g.ubo) glGenBuffers(1, &g.ubo);
        glBindBuffer(GL_UNIFORM_BUFFER, g.ubo);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(material.uniforms.size()), material.uniforms.data(),
                     GL_DYNAMIC_DRAW);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
}

void Renderer::remove_material(MaterialId id) {
    auto it = impl_->materials.find(id);
    if (it == impl_->materials.end()) return;
    if (it->second.ubo) glDeleteBuffers(1, &it->second.ubo);
    impl_->release_group(it->second.material);
    impl_->materials.erase(it);
    impl_->forget_material(id);
    impl_->changed_materials.note(id);
}

MaterialId Renderer::Impl::acquire_group(const Material& m) {
    group_key(m, key_buf);
    auto [it, fresh] = groups.try_emplace(key_buf, Group{next_group, 0});
    if (fresh) ++next_group;
    ++it->second.users;
    return it->second.id;
}

MaterialId Renderer::Impl::regroup(const Material& was, const Material& now) {
    group_key(was, old_key_buf);
    group_key(now, key_buf);
    const auto old = groups.find(old_key_buf);
    if (key_buf == old_key_buf && old != groups.end()) return old->second.id;
    if (old != groups.end() && old->second.users == 1 && !groups.contains(key_buf)) {
        // Alone in its group: the group takes the new bytes under its id, in its own node.
        auto node = groups.extract(old);
        node.key() = key_buf;
        return groups.insert(std::move(node)).position->second.id;
    }
    // Taken before the old one goes, so a group the material alone is in keeps its id.
    const MaterialId group = acquire_group(now);
    release_group(was);
    return group;
}

void Renderer::Impl::release_group(const Material& m) {
    group_key(m, key_buf);
    const auto it = groups.find(key_buf);
    if (it != groups.end() && --it->second.users == 0) groups.erase(it);
}

}  // namespace eng
