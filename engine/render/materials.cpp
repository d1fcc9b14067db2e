// Materials on the GPU: their uniform blocks, and the groups of materials that differ only in what instances carry.
#include "engine/render/renderer_impl.h"

namespace eng {
using namespace gpu;
namespace {

// The bytes of a material but for its colours: equal bytes, one group.
std::string group_key(const Material& m) {
    const StandardMaterial& s = m.standard;
    std::string key;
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
    return key;
}

}  // namespace

void Renderer::set_material(MaterialId id, const Material& material) {
    impl_->changed_materials.note(id);
    if (!impl_->materials.contains(id)) impl_->material_memo.forget(id);
    GpuMaterial& g = impl_->materials[id];
    // Taken before the old one goes, so a group the material alone is in keeps its id.
    const MaterialId group = impl_->acquire_group(material);
    if (g.group) impl_->release_group(g.material);
    g.group = group;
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
    impl_->material_memo.forget(id);
    impl_->changed_materials.note(id);
}

MaterialId Renderer::Impl::acquire_group(const Material& m) {
    auto [it, fresh] = groups.try_emplace(group_key(m), Group{next_group, 0});
    if (fresh) ++next_group;
    ++it->second.users;
    return it->second.id;
}

void Renderer::Impl::release_group(const Material& m) {
    const auto it = groups.find(group_key(m));
    if (it != groups.end() && --it->second.users == 0) groups.erase(it);
}

}  // namespace eng
