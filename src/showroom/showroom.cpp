#include "showroom/showroom.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "characters/wardrobe_model.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "sky/sky.h"
#include "vehicles/cache.h"
#include "vehicles/showroom_model.h"
#include "vehicles/spawn.h"
#include "wardrobe/wardrobe.h"

namespace showroom {
namespace {

using vehicles::VehicleKind;

constexpr float kEnvironmentIntensity = 1300.0f;
// Glow-in-the-dark paint glows as it does at dusk: the studio has no time of day.
constexpr float kStudioDarkness = 0.6f;
constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};

eng::RenderLayers studio_layers() { return eng::RenderLayers::layer(kLayer); }

glm::vec4 srgb_of(std::uint32_t rgb) {
    return glm::vec4(static_cast<float>((rgb >> 16) & 0xff) / 255.0f, static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
                     static_cast<float>(rgb & 0xff) / 255.0f, 1.0f);
}

// The unpainted material of a kind: its own colour, or the studio's red.
eng::StandardMaterial base_paint(const vehicles::VehicleSpec& spec) {
    const glm::vec4 srgb = spec.fixed_colour ? srgb_of(*spec.fixed_colour) : kDefaultPaint;
    return vehicles::paint_material(eng::srgb_to_linear(srgb));
}

const wardrobe::PaintSpec& finish_of(const Ride& ride) {
    static constexpr wardrobe::PaintSpec kUnchanged{};
    if (!ride.styled) return kUnchanged;
    return wardrobe::PAINTS[std::min<std::size_t>(ride.finish, wardrobe::kLastPaint)].spec;
}

bool rainbow(const Ride& ride) { return ride.styled && ride.finish >= wardrobe::kLastPaint; }

eng::Mesh turntable_mesh() {
    const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec4 deck = eng::srgb_to_linear(glm::vec4(0.16f, 0.17f, 0.2f, 1.0f));
    const glm::vec4 band = eng::srgb_to_linear(glm::vec4(1.0f, 0.8f, 0.2f, 1.0f));
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, {0.0f, -0.06f, 0.0f}, none, 7.0f, 7.0f, 0.06f, 48, deck, deck, true);
    meshgen::add_cylinder(b, {0.0f, -0.05f, 0.0f}, none, 7.2f, 7.2f, 0.05f, 48, band, band, false);
    return meshgen::finish_mesh(b);
}

void setup_showroom(eng::Commands commands, eng::ResMut<eng::Assets<eng::Image>> images,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    Showroom studio;
    studio.image = images->add(eng::Image::target(kImageWidth, kImageHeight));

    eng::Camera camera;
    camera.order = -3;
    camera.is_active = false;
    camera.target = eng::RenderTarget::to_image(studio.image.id());
    camera.clear_color = {eng::ClearKind::Custom, glm::vec4(0.0f)};
    const glm::vec3 eye(6.0f, -897.4f, 7.0f);
    studio.camera = commands
                        .spawn(eng::Name{"Showroom camera"}, camera, eng::Camera3d{}, eng::Perspective{},
                               eng::Transform::from_translation(eye).looking_at(eye + glm::vec3(-6.0f, -2.0f, -7.0f)),
                               eng::Visibility{}, studio_layers())
                        .id();

    eng::DirectionalLight key;
    key.color = glm::vec3(1.0f);
    key.illuminance = 16000.0f;
    key.shadows = false;
    const glm::vec3 key_at(4.0f, 9.0f, 6.0f);
    commands.spawn(key, eng::Transform::from_translation(key_at).looking_at(glm::vec3(0.0f)), eng::Visibility{},
                   studio_layers());
    const auto fill = [&](glm::vec3 srgb, float intensity, glm::vec3 at) {
        eng::PointLight light;
        light.color = glm::vec3(eng::srgb_to_linear(glm::vec4(srgb, 1.0f)));
        light.intensity = intensity;
        light.range = 40.0f;
        light.radius = 0.0f;
        commands.spawn(light, eng::Transform::from_translation(at), eng::Visibility{}, studio_layers());
    };
    fill({0.7f, 0.8f, 1.0f}, 5'000'000.0f, {-7.0f, -896.0f, 3.0f});
    fill({1.0f, 0.75f, 0.5f}, 4'000'000.0f, {2.0f, -897.0f, -8.0f});

    eng::StandardMaterial turntable;
    turntable.perceptual_roughness = 0.4f;
    turntable.metallic = 0.3f;
    commands.spawn(eng::Name{"Turntable"}, eng::Mesh3d{meshes->add(turntable_mesh())},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(turntable)},
                   eng::Transform::from_xyz(0.0f, kStageY, 0.0f), eng::Visibility{}, studio_layers());
    commands.insert_resource(std::move(studio));
}

void clear_turntable(eng::Commands& commands, Showroom& studio) {
    if (!studio.shown) return;
    commands.entity(studio.model_root).despawn();
    studio.shown.reset();
}

// Puts the vehicle on the deck; false while the models are not built yet.
bool show_ride(const Ride& ride, Showroom& studio, eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
               eng::Assets<eng::StandardMaterial>& materials, const vehicles::VehicleModelCache* cache,
               float elapsed, Framing& framing) {
    if (!cache) return false;
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(ride.kind);
    const eng::StandardMaterial base = base_paint(spec);
    const eng::Handle<eng::StandardMaterial> paint =
        materials.add(wardrobe::paint_material(finish_of(ride), base, elapsed, kStudioDarkness));
    studio.model_root = vehicles::spawn_showroom_model(commands, *cache, meshes, ride.kind, paint, studio_layers(),
                                                       {0.0f, kStageY + wheel_drop(spec), 0.0f});
    if (ride.underglow != 0)
        wardrobe::set_underglow(commands, meshes, materials, ride.underglow,
                                wardrobe::underglow_footprint(cache->model(ride.kind).body, spec), studio.model_root,
                                studio_layers());
    studio.paint = std::pair{paint, base};
    framing = frame_ride(glm::max(spec.half_extents, model_reach(*cache, ride.kind)));
    return true;
}

bool show_figure(const Figure& figure, Showroom& studio, eng::Commands& commands,
                 const characters::CharacterAssets* assets, Framing& framing) {
    if (!assets) return false;
    studio.model_root =
        characters::spawn_wardrobe_model(commands, *assets, figure.look, studio_layers(), {0.0f, kStageY, 0.0f});
    studio.paint.reset();
    framing = frame_figure();
    return true;
}

void update_showroom(eng::Commands commands, eng::Res<Subject> subject, eng::ResMut<Showroom> studio_res,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                     std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                     std::optional<eng::Res<characters::CharacterAssets>> assets,
                     std::optional<eng::Res<sky::SkyReflection>> sky, eng::Res<eng::RealTime> clock,
                     eng::Query<eng::Camera&> cameras, eng::Query<eng::Transform&> transforms) {
    Showroom& studio = *studio_res;
    const std::optional<Showcase>& wanted = subject->wanted;
    if (eng::Camera* camera = cameras.get(studio.camera); camera && camera->is_active != wanted.has_value())
        camera->is_active = wanted.has_value();
    if (!studio.environment_added && sky) {
        commands.entity(studio.camera).insert(eng::GeneratedEnvironmentMapLight{(*sky)->image, kEnvironmentIntensity});
        studio.environment_added = true;
    }
    if (!wanted) {
        clear_turntable(commands, studio);
        return;
    }
    if (!studio.shown || needs_rebuild(*studio.shown, *wanted)) {
        clear_turntable(commands, studio);
        Framing framing;
        const bool built =
            std::holds_alternative<Ride>(*wanted)
                ? show_ride(std::get<Ride>(*wanted), studio, commands, *meshes, *materials,
                            cache ? &**cache : nullptr, clock->elapsed_secs(), framing)
                : show_figure(std::get<Figure>(*wanted), studio, commands, assets ? &**assets : nullptr, framing);
        if (!built) return;
        studio.shown = wanted;
        studio.angle = 0.0f;
        if (eng::Transform* at = transforms.get(studio.camera))
            *at = eng::Transform::from_translation(framing.eye).looking_at(framing.target, kUp);
    }
    if (const Ride* ride = std::get_if<Ride>(&*studio.shown); ride && studio.paint && rainbow(*ride))
        if (eng::StandardMaterial* m = materials->get_mut(studio.paint->first))
            *m = wardrobe::paint_material(wardrobe::PAINTS[wardrobe::kLastPaint].spec, studio.paint->second,
                                          clock->elapsed_secs(), kStudioDarkness);
    studio.angle += clock->delta_secs() * kTurnRate;
    if (eng::Transform* at = transforms.get(studio.model_root)) at->rotation = glm::angleAxis(studio.angle, kUp);
}

}  // namespace

std::optional<Showcase> wanted_subject(std::uint8_t screen, std::uint8_t selected_vehicle,
                                       std::optional<vehicles::VehicleKind> players_car, const economy::Stats& choices) {
    switch (screen) {
        case kGarageScreen: return Ride{vehicles::kind_from_byte(selected_vehicle).value_or(VehicleKind::PickupTruck)};
        // The outfit the page dresses, not a shift's uniform over it.
        case kWardrobeScreen: return Figure{wardrobe::own_look(choices)};
        case kPaintShopScreen:
            return Ride{players_car.value_or(VehicleKind::PickupTruck), true, choices.paint, choices.underglow};
        default: return std::nullopt;
    }
}

bool needs_rebuild(const Showcase& shown, const Showcase& wanted) {
    if (shown.index() != wanted.index()) return true;
    if (const Figure* figure = std::get_if<Figure>(&wanted)) return figure->look != std::get<Figure>(shown).look;
    const Ride& was = std::get<Ride>(shown);
    const Ride& now = std::get<Ride>(wanted);
    return was.kind != now.kind || was.underglow != now.underglow || was.styled != now.styled ||
           (now.styled && was.finish != now.finish);
}

float wheel_drop(const vehicles::VehicleSpec& spec) {
    float drop = 0.0f;
    for (const vehicles::WheelSpec& w : spec.wheels)
        drop = std::max(drop, spec.wheel_radius - w.mount.y + vehicles::kShowroomWheelDrop * spec.handling.suspension_length);
    return drop;
}

Framing frame_ride(glm::vec3 half) {
    const float distance = std::max(glm::length(half), 1.0f) * 1.9f + 1.4f;
    return {{0.6183943f * distance, half.y + kStageY + 0.3191712f * distance, 0.7181353f * distance},
            {0.0f, 0.9f * half.y + kStageY, 0.0f}};
}

glm::vec3 model_reach(const vehicles::VehicleModelCache& cache, vehicles::VehicleKind kind) {
    const auto& model = cache.model(kind);
    glm::vec3 reach(0.0f);
    const auto hold = [&](const meshgen::MeshBuilder& mesh) {
        for (const glm::vec3& p : mesh.positions) reach = glm::max(reach, glm::abs(p));
    };
    hold(model.body);
    hold(model.glass);
    for (const auto& slot : model.slot_meshes) hold(slot.mesh);
    for (const auto& part : model.parts) hold(part.mesh);
    for (const auto& spinner : model.spinners) {
        // A rotor or a propeller turns about its pivot: all of its disc is reached.
        float radius = 0.0f;
        for (const glm::vec3& p : spinner.mesh.positions) radius = std::max(radius, glm::length(p));
        reach = glm::max(reach, glm::abs(spinner.pivot) + glm::vec3(radius));
    }
    return reach;
}

Framing frame_figure() { return {{0.9373050f, -898.5001f, -3.1243498f}, {0.0f, -899.02f, 0.0f}}; }

void ShowroomPlugin::build(eng::App& app) const {
    app.init_resource<Subject>();
    app.add_systems(eng::Startup, eng::systems<setup_showroom>());
    app.add_systems(eng::Update, eng::systems<update_showroom>());
}

}  // namespace showroom
