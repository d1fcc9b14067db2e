// Extraction: each frame the plugin turns components and assets into a FrameData and
// hands it to the renderer of the primary window's GL context.
#include "engine/log.h"
#include "engine/render.h"
#include "engine/render/cull.h"
#include "engine/render/kept_list.h"
#include "engine/render/sampling.h"
#include "engine/render/window_pass.h"
#include "engine/window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <atomic>
#include <map>
#include <optional>
#include <unordered_set>

namespace eng {
namespace detail {
struct KeptTable;
}  // namespace detail
namespace {

// Kept from frame to frame, so each frame matches only the tables that are new.
template <typename... Ps>
struct CachedQuery {
    QueryState<Ps...> state;
    Query<Ps...> operator()(World& w) { return Query<Ps...>(w, state, 0, w.change_tick()); }
};

}  // namespace

struct RenderFrameState {
    std::unique_ptr<Renderer> renderer;
    bool failed = false;
    FrameData frame;
    std::map<std::pair<AssetId, AssetId>, ShaderId> shaders;
    std::vector<std::function<void(World&, RenderFrameState&)>> extractors;
    std::vector<std::function<void(World&)>> refreshers;
    std::unordered_map<std::uint64_t, Entity> pending_shots;
    std::unordered_set<Entity> requested;
    std::unordered_set<Entity> lost_targets;  // cameras already warned of a missing image
    bool needs_full_upload = false;  // a new context knows nothing of the assets
    std::vector<glm::vec3> eyes;     // this frame's cameras, for the range cull
    std::vector<float> eye_scales;   // and each one's hand-over scale
    std::vector<float> last_scales;  // last frame's
    // Counts the frames whose eyes' scales differed from the frame before: a kept listing
    // judged under other scales holds no more.
    std::uint64_t scales_epoch = 0;
    float widest_scale = 1;          // the largest of this frame's
    // The rows whose far meshes a gather lists after its near ones: a table and its row, and
    // for each span that held some, how many and whether its listing held.
    std::vector<std::pair<const detail::KeptTable*, std::uint32_t>> held_far;
    struct HeldSpan {
        void* span;  // a KeptTable::Span
        std::uint32_t count;
        bool held;
    };
    std::vector<HeldSpan> held_spans;
    // This frame's items so far: `frame.items` holds last frame's list past it until the
    // extraction ends, and a span whose listing holds where it stood is left there, uncopied.
    std::size_t listed = 0;
    std::size_t written = 0;  // items copied into the list this frame
    // The ranges of this frame's items left in place, in order, for the renderer.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
    void keep(std::size_t count) {
        const auto first = std::uint32_t(listed), end = std::uint32_t(listed + count);
        listed += count;
        if (count == 0) return;
        if (kept.capacity() == 0) kept.reserve(1024);  // more than a town's frame holds, so play asks for none
        if (!kept.empty() && kept.back().second == first)
            kept.back().second = end;
        else
            kept.emplace_back(first, end);
    }
    std::uint64_t frames = 0;        // extracted
    bool swap_owed = false;          // the last frame waits to be shown (a software GL's)
    CachedQuery<Entity, With<PrimaryWindow>> primary_window;
    CachedQuery<Entity, Camera&, const GlobalTransform&, const Perspective*, const Camera3d*, const RenderLayers*,
                const DistanceFog*, const Bloom*, const Tonemapping*, const ColorGrading*, const Msaa*,
                const Exposure*, const CameraQuads*, const GeneratedEnvironmentMapLight*,
                const ScreenSpaceAmbientOcclusion*, const DepthOfField*, const MotionBlur*, TemporalAntiAliasing*,
                const RenderScale*>
        cameras;
    CachedQuery<const DirectionalLight&, const GlobalTransform&, const InheritedVisibility*,
                const CascadeShadowConfig*, const RenderLayers*>
        suns;
    CachedQuery<const PointLight&, const GlobalTransform&, const InheritedVisibility*, const RenderLayers*>
        point_lights;
    CachedQuery<const SpotLight&, const GlobalTransform&, const InheritedVisibility*, const RenderLayers*>
        spot_lights;
    CachedQuery<Entity, const ScreenshotRequest&> screenshot_requests;
};

namespace {

struct RenderStateRes {
    std::shared_ptr<RenderFrameState> state = std::make_shared<RenderFrameState>();
};

RenderFrameState& state_of(World& w) {
    if (!w.has_resource<RenderStateRes>()) w.insert_resource(RenderStateRes{});
    return *w.resource_mut<RenderStateRes>()->state;
}

// The image's GPU copy is up to date, so its list of changed blocks is spent.
void forget_changed_regions(Assets<Image>& images, AssetId id) {
    if (Image* i = images.get_mut_unreported(id)) {
        i->changed_regions.clear();
        std::vector<ImagePatch>().swap(i->patches);
    }
}

// Once the GPU has a dropped image, its pixels go: a software GL keeps its own copy in
// this process too.
void drop_uploaded_pixels(Assets<Image>& images, AssetId id) {
    Image* i = images.get_mut_unreported(id);
    if (!i || i->cpu_copy != CpuCopy::DropAfterUpload) return;
    std::vector<std::uint8_t>().swap(i->data);
}

template <typename T>
void discard_events(World& w) {
    if (Assets<T>* a = w.resource_mut<Assets<T>>()) {
        a->collect_garbage();
        const auto& events = a->drain_events();
        // Headless, nothing uploads: the lists of changed blocks would only grow, and a mesh
        // whose vertices moved is not on any GPU to be patched.
        if constexpr (std::is_same_v<T, Image>)
            for (AssetId id : events.changed) forget_changed_regions(*a, id);
        if constexpr (std::is_same_v<T, Mesh>)
            for (AssetId id : events.changed)
                if (Mesh* m = a->get_mut_unreported(id)) m->only_vertices_changed = false;
    }
}

void upload_assets(World& w, Renderer& r) {
    Assets<Mesh>& meshes = *w.resource_mut<Assets<Mesh>>();
    SpareMeshes* spares = w.resource_mut<SpareMeshes>();
    meshes.collect_garbage();
    const auto& me = meshes.drain_events();
    for (AssetId id : me.removed) r.remove_mesh(id);
    for (AssetId id : me.changed) {
        Mesh* m = meshes.get_mut_unreported(id);
        if (!m) continue;
        if (m->only_vertices_changed)
            r.update_mesh_vertices(id, *m);
        else
            r.set_mesh(id, *m);
        m->only_vertices_changed = false;
        if (m->cpu_copy == CpuCopy::DropAfterUpload) {
            Mesh dropped;
            dropped.cpu_copy = CpuCopy::DropAfterUpload;
            std::swap(*m, dropped);
            if (spares) spares->keep(std::move(dropped));
        }
    }
    Assets<Image>& images = *w.resource_mut<Assets<Image>>();
    images.collect_garbage();
    const auto& ie = images.drain_events();
    for (AssetId id : ie.removed) r.remove_image(id);
    for (AssetId id : ie.changed) {
        if (const Image* i = images.get(id)) r.set_image(id, *i);
        forget_changed_regions(images, id);
        drop_uploaded_pixels(images, id);
    }
}

// A camera's target names its image by id only: once the image's last handle is dropped the
// store lets it go and the camera draws nowhere, which would otherwise go unsaid.
void warn_of_lost_target(const Assets<Image>& images, RenderFrameState& st, Entity camera, const Camera& cam) {
    const bool lost = cam.target.kind == RenderTarget::Kind::Image && !images.get(cam.target.image);
    if (!lost) {
        st.lost_targets.erase(camera);
    } else if (st.lost_targets.insert(camera).second) {
        log_warn("Camera {} draws into image {}, which is gone: nothing keeps a handle to it", camera.bits(),
                 cam.target.image);
    }
}

void extract_cameras(World& w, RenderFrameState& st, NativeWindow& native) {
    const CameraOverlays* overlays = w.resource<CameraOverlays>();
    const HandoverView* handover = w.resource<HandoverView>();
    const Assets<Image>& images = *w.resource<Assets<Image>>();
    st.cameras(w).each([&](Entity e, Camera& cam, const GlobalTransform& gt, const Perspective* proj,
                           const Camera3d* c3d, const RenderLayers* layers, const DistanceFog* fog, const Bloom* bloom,
                           const Tonemapping* tm, const ColorGrading* grading, const Msaa* msaa,
                           const Exposure* exposure, const CameraQuads* quads, const GeneratedEnvironmentMapLight* env,
                           const ScreenSpaceAmbientOcclusion* ssao, const DepthOfField* dof, const MotionBlur* blur,
                           TemporalAntiAliasing* taa, const RenderScale* scale) {
        cam.target_size = cam.target.kind == RenderTarget::Kind::Window ? native.physical_size()
                                                                         : st.renderer->image_size(cam.target.image);
        warn_of_lost_target(images, st, e, cam);
        CameraView v;
        v.order = cam.order;
        v.active = cam.is_active;
        v.target = cam.target;
        v.clear = cam.clear_color;
        v.world_from_view = gt.m;
        if (proj) v.projection = *proj;
        v.draws_world = c3d != nullptr;
        if (layers) v.layers = *layers;
        if (fog) v.fog = *fog;
        if (bloom) v.bloom = *bloom;
        if (ssao) v.ssao = *ssao;
        if (dof) v.depth_of_field = *dof;
        if (blur) v.motion_blur = *blur;
        if (taa) {
            v.taa = *taa;
            taa->reset = false;  // a reset asks for one fresh start
        }
        v.id = e.bits();
        if (tm) v.tonemapping = *tm;
        if (grading) v.grading = *grading;
        v.msaa_samples = msaa ? msaa->samples : Msaa{}.samples;  // without the component: the default
        if (exposure) v.exposure_ev100 = exposure->ev100;
        if (scale) v.render_scale = scale->factor;
        if (handover)
            v.handover_scale = handover_scale(*handover, float(scaled_size(cam.target_size, v.render_scale).y),
                                              v.projection.fov_y);
        if (quads) v.quads = quads->quads;
        if (env) {
            v.environment_map = env->environment_map.id();
            v.environment_intensity = env->intensity;
        }
        if (overlays && !overlays->hooks.empty()) {
            // Two words of capture fit in the function itself: the hooks are looked up again
            // when it runs, in the same frame.
            v.overlay = [&w, e](const OverlayContext& ctx) {
                if (const CameraOverlays* hooked = w.resource<CameraOverlays>())
                    for (const auto& h : hooked->hooks) h(w, e, ctx);
            };
        }
        st.frame.cameras.push_back(std::move(v));
    });
}

void extract_lights(World& w, RenderFrameState& st) {
    FrameData& f = st.frame;
    // Components of their own win over the lights' fields.
    st.suns(w).each([&](const DirectionalLight& l, const GlobalTransform& gt, const InheritedVisibility* vis,
                        const CascadeShadowConfig* cascades, const RenderLayers* layers) {
        if (vis && !vis->visible) return;
        DirectionalLight s = l;
        s.direction = gt.forward();
        if (cascades) s.cascades = *cascades;
        if (layers) s.layers = *layers;
        f.directional_lights.push_back(s);
    });
    st.point_lights(w).each([&](const PointLight& l, const GlobalTransform& gt, const InheritedVisibility* vis,
                                const RenderLayers* layers) {
        if (vis && !vis->visible) return;
        PointLight p = l;
        p.position = gt.translation();
        if (layers) p.layers = *layers;
        f.point_lights.push_back(p);
    });
    st.spot_lights(w).each([&](const SpotLight& l, const GlobalTransform& gt, const InheritedVisibility* vis,
                               const RenderLayers* layers) {
        if (vis && !vis->visible) return;
        SpotLight s = l;
        s.position = gt.translation();
        s.direction = gt.forward();
        if (layers) s.layers = *layers;
        f.spot_lights.push_back(s);
    });
    if (const AmbientLight* a = w.resource<AmbientLight>()) f.ambient = *a;
    if (const ClearColor* c = w.resource<ClearColor>()) f.clear_color = c->color;
    if (const DirectionalLightShadowMap* m = w.resource<DirectionalLightShadowMap>()) f.shadow_map_size = m->size;
}

void request_screenshots(World& w, RenderFrameState& st) {
    st.screenshot_requests(w).each([&](Entity e, const ScreenshotRequest& r) {
        if (!st.requested.insert(e).second) return;
        st.pending_shots[st.renderer->request_screenshot(r.target)] = e;
    });
}

void deliver_screenshots(World& w, RenderFrameState& st) {
    for (Screenshot& shot : st.renderer->take_screenshots()) {
        auto it = st.pending_shots.find(shot.id);
        if (it == st.pending_shots.end()) continue;
        const Entity e = it->second;
        st.pending_shots.erase(it);
        st.requested.erase(e);
        ScreenshotCaptured captured{e, std::move(shot)};
        if (w.alive(e)) w.trigger(e, captured);
        w.write_message(std::move(captured));
        if (w.alive(e)) w.despawn(e);
    }
}

void render_frame(World& w) {
    RenderFrameState& st = state_of(w);
    NativeWindows* natives = w.resource_mut<NativeWindows>();
    NativeWindow* native = nullptr;
    if (natives) {
        if (auto e = st.primary_window(w).single()) native = natives->get(*e);
    }
    if (!natives) {
        // Headless: nothing will draw, so nothing may pile up.
        discard_events<Mesh>(w);
        discard_events<Image>(w);
        return;
    }
    if (!native || st.failed) return;
    native->make_current();
    if (!st.renderer) {
        st.renderer = Renderer::create();
        if (st.renderer) {
            // The renderer's GL objects die with the context, before it.
            std::weak_ptr<RenderFrameState> weak = w.resource_mut<RenderStateRes>()->state;
            native->on_close([weak] {
                if (auto s = weak.lock()) {
                    s->renderer.reset();
                    s->shaders.clear();
                    s->pending_shots.clear();
                    s->requested.clear();
                    s->needs_full_upload = true;
                    s->swap_owed = false;
                }
            });
        }
        if (!st.renderer) {
            st.failed = true;
            log_error("Cannot draw: the window has no OpenGL 3.3 core context, which this program requires");
            w.write_message(AppExit::error(1));
            return;
        }
        w.insert_resource(RendererInfo{st.renderer->gl_renderer(), st.renderer->software()});
    }
    if (st.needs_full_upload) {
        st.needs_full_upload = false;
        w.resource_mut<Assets<Mesh>>()->mark_all_changed();
        w.resource_mut<Assets<Image>>()->mark_all_changed();
        for (auto& refresh : st.refreshers) refresh(w);
    }
    {
        ProfileScope timed(w, "render_frame: upload");
        upload_assets(w, *st.renderer);
    }
    FrameData& f = st.frame;
    {
        ProfileScope timed(w, "render_frame: extract");
        ++st.frames;
        f.cameras.clear();
        st.listed = 0;
        st.written = 0;
        st.kept.clear();
        f.directional_lights.clear();
        f.point_lights.clear();
        f.spot_lights.clear();
        f.window_size = native->physical_size();
        f.time = w.resource<RealTime>()->elapsed_secs();
        // Cameras first: an item whose visibility range hides it from every camera is never
        // listed, so forests far out cost no draw item.
        extract_cameras(w, st, *native);
        st.eyes.clear();
        st.eye_scales.clear();
        // Only a camera that draws the world can see an item: the UI's, standing at the origin,
        // and an idle studio's would only keep far items in the list for nothing.
        for (const CameraView& v : f.cameras)
            if (v.active && v.draws_world) {
                st.eyes.push_back(glm::vec3(v.world_from_view[3]));
                st.eye_scales.push_back(v.handover_scale);
            }
        st.widest_scale = 1;
        for (const float scale : st.eye_scales) st.widest_scale = std::max(st.widest_scale, scale);
        if (st.eye_scales != st.last_scales) {
            ++st.scales_epoch;
            st.last_scales = st.eye_scales;
        }
        for (auto& ex : st.extractors) ex(w, st);
        f.items.resize(st.listed);  // last frame's past this frame's list
        extract_lights(w, st);
    }
    request_screenshots(w, st);
    const RenderOptions* options = w.resource<RenderOptions>();
    const bool draws = !options || options->draws || (options->draws_for_screenshots && !st.pending_shots.empty());
    {
        ProfileScope timed(w, "render_frame: submit");
        st.renderer->set_draws(draws);
        // A software GL's last frame is swapped just before this one draws into the window: its
        // threads finish drawing it while this frame's world is sent.
        struct Owed {
            World& w;
            RenderFrameState& st;
            NativeWindow& native;
        } owed{w, st, *native};
        detail::BeforeWindowPass swap_first(
            [](void* at) {
                Owed& o = *static_cast<Owed*>(at);
                if (!o.st.swap_owed) return;
                ProfileScope timed(o.w, "render_frame: swap");
                o.st.swap_owed = false;
                o.native.swap_buffers();
            },
            &owed);
        detail::hand_kept_items(*st.renderer, st.frames, st.kept);
        st.renderer->render(f);
        swap_first.run_now();  // a frame that draws nothing into the window still shows the last
    }
    if (draws && st.renderer->software()) {
        // A software GL's swap waits until its threads have drawn the whole frame. Sent on now
        // and swapped just before the next frame draws into the window, the frame is drawn while
        // the game's own work and the next frame's world run beside it.
        glFlush();
        st.swap_owed = true;
    } else if (draws) {
        ProfileScope timed(w, "render_frame: swap");
        native->swap_buffers();
    }
    deliver_screenshots(w, st);
}

}  // namespace

namespace detail {

// One table's draw items of one material type, kept by row from frame to frame: a frame
// refills only the rows whose components changed, and all of them once rows came or went.
struct KeptTable {
    std::uint64_t reshapes = ~std::uint64_t(0);  // the table's count when its rows were last filled
    std::vector<DrawItem> items;                  // by row: with a far twin, the near mesh in its band
    std::vector<std::uint8_t> shown;              // by row: its inherited visibility
    // By row, in a table of entities with far twins: the far mesh (0: none) and its band. The
    // gather measures a row once and lists the mesh of each band an eye stands in.
    struct Far {
        MeshId mesh = 0;
        VisibilityRange range;
    };
    std::vector<Far> far;
    // Rows in spans of kKeptSpan, each with what rules it out for a camera at once: the box of its
    // rows' origins and, when every shown row ends at a finite range, the farthest such end: of
    // the ends that stand, and of those a hand-over sets, which an eye's scale moves out.
    struct Span {
        glm::vec3 lo{0}, hi{0};
        float reach = 0, scaled_reach = 0;
        bool ends = false;
        bool stale = true;  // a row of it was filled since it was bounded
        // What the span listed when last measured: its rows seen near and far, by bit. It holds
        // while no row changes and every eye stays within `slack` metres of where it stood then,
        // for no row's distance can cross a turn of its bands in less.
        std::uint64_t listed_near = 0, listed_far = 0;
        std::array<glm::vec3, 2> eyes{};
        std::size_t eye_count = 0;
        float slack = -1;  // not above 0: nothing kept
        std::uint64_t scales_epoch = 0;  // the eyes' scales it was judged under
        // Where the span's near and far items went in the frame that last listed it (`frame`):
        // while its listing holds and the list reaches it at the same place, they are there still.
        std::size_t near_at = 0, far_at = 0;
        std::uint64_t frame = 0;
    };
    std::vector<Span> spans;
    bool spans_stale = true;  // some span is
};
inline constexpr std::size_t kKeptSpan = 64;

using DrawColumns = std::array<int, kDrawTermCount>;  // a table's column of each term (-1: none)

// The terms whose values can change under a row: a marker only comes and goes, which moves it.
constexpr std::array<DrawTerm, 7> kWatchedTerms{kMeshTerm,  kMaterialTerm, kTransformTerm, kVisibilityTerm,
                                                kLayersTerm, kRangeTerm,    kFarTerm};

struct KeptGather {
    // The tables with the draw terms, found as tables come: each one's columns, and its rows.
    std::size_t seen = 0;  // of the world's tables, looked at
    std::vector<TableId> matched;
    std::vector<DrawColumns> columns;
    // A table and its watched columns, where they stay while the world holds them: most frames
    // only the columns' newest ticks are read of a table, and these tell where they lie
    // without the reads on the way.
    struct Watch {
        Table* table = nullptr;
        std::array<Column*, kWatchedTerms.size()> columns{};
        std::size_t count = 0;
    };
    std::vector<Watch> watch;
    std::vector<KeptTable> tables;
    // Room for a few rows each, handed to the tables as their first rows come: a table comes in
    // play (an entity given or stripped of a component) and asks for none of its own.
    std::vector<KeptTable> spares;
    Tick since = 0;
};
inline constexpr std::size_t kKeptSpares = 32, kSpareRows = 32;

std::shared_ptr<KeptGather> make_kept_gather() { return std::make_shared<KeptGather>(); }

std::uint32_t next_material_type() {
    static std::atomic<std::uint32_t> next{1};
    return next++;
}

ShaderId shader_for(RenderFrameState& r, World& w, AssetId vertex, AssetId fragment) {
    if (vertex == 0 && fragment == 0) return 0;
    auto key = std::make_pair(vertex, fragment);
    auto it = r.shaders.find(key);
    if (it != r.shaders.end()) return it->second;
    const Assets<Shader>& shaders = *w.resource<Assets<Shader>>();
    const Shader* vs = vertex ? shaders.get(vertex) : nullptr;
    const Shader* fs = fragment ? shaders.get(fragment) : nullptr;
    if ((vertex && !vs) || (fragment && !fs)) {
        log_warn("Material shader {} / {} is not registered; drawing with the standard material", vertex, fragment);
        return r.shaders[key] = 0;
    }
    MaterialShader ms;
    ms.name = vs && fs ? vs->path + " + " + fs->path : (vs ? vs->path : fs->path);
    if (vs) ms.vertex = vs->source;
    if (fs) ms.fragment = fs->source;
    return r.shaders[key] = r.renderer->register_shader(ms);
}

void set_material(RenderFrameState& r, MaterialId id, const Material& m) { r.renderer->set_material(id, m); }
void remove_material(RenderFrameState& r, MaterialId id) { r.renderer->remove_material(id); }
namespace {

// Whether a range measured from its origin shows an item `d2` metres squared from an eye. Most
// of a forest lies well past its range's end: the squared distance, with room for the root's
// rounding, tells those without one.
bool shows_at(const VisibilityRange& range, float d2) {
    const float beyond = range.end_end * range.end_end * 1.0001f;
    if (range.end_end >= 0.0f && d2 > beyond && beyond < std::numeric_limits<float>::infinity()) return false;
    return fade_at(range, d2) > 0.0f;
}

// Whether a camera that draws the world may see the item: its visibility range, when measured
// from the origin, is judged here, and the renderer tests the rest for each camera.
bool in_some_range(const RenderFrameState& r, const DrawItem& item) {
    if (item.range && !item.range->use_aabb) {
        const glm::vec3 at{item.model[3]};
        for (std::size_t e = 0; e < r.eyes.size(); ++e) {
            const glm::vec3 d = at - r.eyes[e];
            if (shows_at(item.range->at_scale(r.eye_scales[e]), glm::dot(d, d))) return true;
        }
        return false;
    }
    return true;
}

// Writes the frame's next item over what last frame left there.
DrawItem& put_item(RenderFrameState& r, const DrawItem& item) {
    std::vector<DrawItem>& items = r.frame.items;
    ++r.written;
    if (r.listed < items.size()) return items[r.listed++] = item;
    ++r.listed;
    return items.emplace_back(item);
}

bool same_range(const VisibilityRange& x, const VisibilityRange& y) {
    return x.start_begin == y.start_begin && x.start_end == y.start_end && x.end_begin == y.end_begin &&
           x.end_end == y.end_end && x.use_aabb == y.use_aabb && x.handover == y.handover &&
           x.handover_from == y.handover_from && x.handover_margin == y.handover_margin;
}

bool same_item(const DrawItem& a, const DrawItem& b) {
    const auto same_ranges = [](const std::optional<VisibilityRange>& x, const std::optional<VisibilityRange>& y) {
        return x.has_value() == y.has_value() && (!x || same_range(*x, *y));
    };
    return a.mesh == b.mesh && a.material == b.material && a.model == b.model && a.layers.bits == b.layers.bits &&
           a.cast_shadows == b.cast_shadows && a.no_frustum_culling == b.no_frustum_culling &&
           same_ranges(a.range, b.range);
}

// Bounds a table's stale spans: the box of their shown rows' origins and how far the farthest
// range reaches, when all of them end.
void bound_spans(KeptTable& t) {
    const std::size_t n = t.items.size();
    t.spans.resize((n + kKeptSpan - 1) / kKeptSpan);
    for (std::size_t s = 0; s < t.spans.size(); ++s) {
        KeptTable::Span& span = t.spans[s];
        if (!span.stale) continue;
        span = KeptTable::Span{};
        span.lo = glm::vec3(std::numeric_limits<float>::max());
        span.hi = glm::vec3(std::numeric_limits<float>::lowest());
        span.ends = true;
        span.stale = false;
        for (std::size_t row = s * kKeptSpan; row < std::min(n, (s + 1) * kKeptSpan); ++row) {
            if (!t.shown[row]) continue;
            const DrawItem& it = t.items[row];
            // Where a band ends at the most: a hand-over's end at scale 1, to be scaled, or its own.
            const auto ends = [&](const VisibilityRange& range) {
                if (range.use_aabb) return false;
                if (range.handover == VisibilityRange::Handover::Out) {
                    span.scaled_reach = std::max(span.scaled_reach, range.handover_from + range.handover_margin);
                    return true;
                }
                if (!(range.end_end >= 0.0f && range.end_end < std::numeric_limits<float>::max())) return false;
                span.reach = std::max(span.reach, range.end_end);
                return true;
            };
            // A far twin reaches as far as its own band does.
            const KeptTable::Far* far = t.far.empty() || t.far[row].mesh == 0 ? nullptr : &t.far[row];
            if (!it.range || !ends(*it.range) || (far && !ends(far->range))) {
                span.ends = false;
                break;
            }
            const glm::vec3 at{it.model[3]};
            span.lo = glm::min(span.lo, at);
            span.hi = glm::max(span.hi, at);
        }
    }
    t.spans_stale = false;
}

}  // namespace

void push_draw(RenderFrameState& r, const DrawItem& item) {
    // No camera draws the world this frame (a menu over the UI alone): no item is seen.
    if (r.eyes.empty() || !in_some_range(r, item)) return;
    put_item(r, item);
}

namespace {

// Lists the shown rows seen by this frame's cameras (push_draw's rule), spans out of every
// camera's range skipped whole. A row's far mesh, where an eye stands in its band, is held
// back for push_held_far.
// How far distance `d` lies from the nearest one at which a range's verdict can turn (its start,
// the start of its end's margin, its end), less room for the rounding of two measurements far
// out on the island.
float range_slack(const VisibilityRange& range, float d) {
    const float gap = std::min({std::abs(d - range.start_begin), std::abs(d - range.end_begin),
                                std::abs(d - range.end_end)});
    return gap - (0.01f + 2e-4f * d);
}

// The smaller of the two, a NaN (a row placed nowhere) taken as the smaller.
float least(float slack, float s) { return s >= slack ? slack : s; }

struct Verdict {
    bool near, far;
};

// Whether a row's near mesh and its far twin (null: none) are seen from some eye, by
// in_some_range's rule for each band, and the least slack of its bands from every eye.
Verdict judge(const RenderFrameState& r, const DrawItem& near, const KeptTable::Far* far, float& slack) {
    const bool far_listed = far && far->mesh != 0;
    if (!near.range || near.range->use_aabb) return {true, far_listed};
    const glm::vec3 at{near.model[3]};
    Verdict v{false, false};
    for (std::size_t e = 0; e < r.eyes.size(); ++e) {
        const glm::vec3 d = at - r.eyes[e];
        const float d2 = glm::dot(d, d);
        const VisibilityRange near_band = near.range->at_scale(r.eye_scales[e]);
        v.near = v.near || shows_at(near_band, d2);
        const float distance = std::sqrt(d2);
        slack = least(slack, range_slack(near_band, distance));
        if (!far_listed) continue;
        const VisibilityRange far_band = far->range.at_scale(r.eye_scales[e]);
        v.far = v.far || shows_at(far_band, d2);
        slack = least(slack, range_slack(far_band, distance));
    }
    return v;
}

// Whether the span's last listing holds for this frame's eyes.
bool listing_holds(const KeptTable::Span& span, const std::vector<glm::vec3>& eyes, std::uint64_t scales_epoch) {
    if (!(span.slack > 0.0f) || span.eye_count != eyes.size() || span.scales_epoch != scales_epoch) return false;
    for (std::size_t e = 0; e < eyes.size(); ++e) {
        const glm::vec3 moved = eyes[e] - span.eyes[e];
        if (!(glm::dot(moved, moved) < span.slack * span.slack)) return false;
    }
    return true;
}

// Lists the shown rows seen by this frame's cameras (push_draw's rule), spans out of every
// camera's range skipped whole, and a span whose listing holds listed as it was without a
// distance taken. A row's far mesh, where an eye stands in its band, is held back for
// push_held_far.
void push_kept(RenderFrameState& r, KeptTable& t) {
    if (r.eyes.empty()) return;
    if (t.spans_stale) bound_spans(t);
    const std::size_t n = t.items.size();
    const bool fars = !t.far.empty();
    // A span's far rows are held back as one group, listed in place when `held` (its listing
    // held and last frame listed it) and the far list reaches it where it stood.
    const auto hold_far = [&](KeptTable::Span& span, std::size_t held_from, bool held) {
        const std::size_t count = r.held_far.size() - held_from;
        if (count > 0) r.held_spans.push_back({&span, std::uint32_t(count), held});
    };
    for (std::size_t s = 0; s < t.spans.size(); ++s) {
        KeptTable::Span& span = t.spans[s];
        if (span.ends) {
            // Every eye past the farthest end, measured to the box: no row's own distance is
            // shorter, so push_draw would list none of them.
            const float reach = std::max(span.reach, span.scaled_reach * r.widest_scale);
            const float beyond = reach * reach * 1.0001f;
            bool near = false;
            for (const glm::vec3& eye : r.eyes) {
                const glm::vec3 d = glm::max(glm::max(span.lo - eye, eye - span.hi), glm::vec3(0));
                if (!(glm::dot(d, d) > beyond) || !(beyond < std::numeric_limits<float>::infinity())) {
                    near = true;
                    break;
                }
            }
            if (!near) continue;
        }
        const std::size_t first = s * kKeptSpan, end = std::min(n, first + kKeptSpan);
        const std::size_t held_from = r.held_far.size();
        if (listing_holds(span, r.eyes, r.scales_epoch)) {
            // No row of it changed since it was judged (a change bounds it afresh), so the rows
            // it listed last frame, where the list reaches it at the same place, are there still.
            const bool last_frame = span.frame + 1 == r.frames;
            const std::size_t near = std::size_t(__builtin_popcountll(span.listed_near));
            const bool in_place = last_frame && span.near_at == r.listed && r.listed + near <= r.frame.items.size();
            span.near_at = r.listed;
            span.frame = r.frames;
            if (in_place) r.keep(near);
            for (std::uint64_t bits = in_place ? 0 : span.listed_near; bits != 0; bits &= bits - 1)
                put_item(r, t.items[first + std::size_t(__builtin_ctzll(bits))]);
            for (std::uint64_t bits = span.listed_far; bits != 0; bits &= bits - 1)
                r.held_far.push_back({&t, std::uint32_t(first + std::size_t(__builtin_ctzll(bits)))});
            hold_far(span, held_from, last_frame);
            continue;
        }
        float slack = std::numeric_limits<float>::max();
        span.listed_near = span.listed_far = 0;
        span.near_at = r.listed;
        span.frame = r.frames;
        for (std::size_t row = first; row < end; ++row) {
            if (!t.shown[row]) continue;
            const Verdict v = judge(r, t.items[row], fars ? &t.far[row] : nullptr, slack);
            const std::uint64_t bit = std::uint64_t(1) << (row - first);
            if (v.near) {
                span.listed_near |= bit;
                put_item(r, t.items[row]);
            }
            if (v.far) {
                span.listed_far |= bit;
                r.held_far.push_back({&t, std::uint32_t(row)});
            }
        }
        hold_far(span, held_from, false);
        span.slack = r.eyes.size() <= span.eyes.size() ? slack : -1.0f;
        span.eye_count = r.eyes.size();
        span.scales_epoch = r.scales_epoch;
        for (std::size_t e = 0; e < std::min(r.eyes.size(), span.eyes.size()); ++e) span.eyes[e] = r.eyes[e];
    }
}

// The far meshes held back since the last call, listed after every near one, in table order.
void push_held_far(RenderFrameState& r) {
    std::size_t at = 0;
    for (const RenderFrameState::HeldSpan& group : r.held_spans) {
        KeptTable::Span& span = *static_cast<KeptTable::Span*>(group.span);
        const bool in_place = group.held && span.far_at == r.listed && r.listed + group.count <= r.frame.items.size();
        span.far_at = r.listed;
        if (in_place) {
            r.keep(group.count);
            at += group.count;
            continue;
        }
        for (const std::size_t end = at + group.count; at < end; ++at) {
            const auto& [t, row] = r.held_far[at];
            DrawItem& it = put_item(r, t->items[row]);
            it.mesh = t->far[row].mesh;
            it.range = t->far[row].range;
        }
    }
    r.held_far.clear();
    r.held_spans.clear();
}

constexpr MaterialId kMaterialMask = (MaterialId(1) << 56) - 1;

bool shown(const DrawRow& row) { return !row.visibility || row.visibility->visible; }

// The row's draw item written over `d` field by field, telling whether any differed: most of a
// frame's changed rows are moving things, and a whole item made apart and copied in stalls on its way.
bool refill(DrawItem& d, const DrawRow& row, MaterialId base) {
    bool changed = false;
    const auto set = [&](auto& field, const auto& value) {
        if (field == value) return;
        field = value;
        changed = true;
    };
    set(d.mesh, row.mesh->mesh.id());
    set(d.material, base | (row.material & kMaterialMask));
    if (std::memcmp(&d.model, &row.transform->m, sizeof d.model) != 0) {
        d.model = row.transform->m;
        changed = true;
    }
    set(d.layers, row.layers ? *row.layers : RenderLayers{});
    set(d.cast_shadows, row.casts_shadows);
    set(d.no_frustum_culling, row.no_frustum_culling);
    if (row.far || row.range) {
        const VisibilityRange range = row.far ? near_part(row.range, row.far->from, row.far->margin) : *row.range;
        if (!d.range || !same_range(*d.range, range)) {
            d.range = range;
            changed = true;
        }
    } else if (d.range) {
        d.range.reset();
        changed = true;
    }
    return changed;
}

DrawItem item_of(const DrawRow& row, MaterialId base) {
    DrawItem d;
    refill(d, row, base);
    return d;
}

KeptTable::Far far_of(const DrawRow& row) {
    return {row.far->mesh.id(), far_part(row.range, row.far->from, row.far->margin)};
}

// A table's columns of the draw terms, each at its first row (a marker's: its presence).
struct TableColumns {
    const Mesh3d* mesh = nullptr;
    const std::byte* material = nullptr;
    const GlobalTransform* transform = nullptr;
    const InheritedVisibility* visibility = nullptr;
    const RenderLayers* layers = nullptr;
    bool casts_shadows = true;
    const VisibilityRange* range = nullptr;
    bool no_frustum_culling = false;
    const FarMesh* far = nullptr;

    TableColumns(Table& t, const DrawColumns& cols) {
        const auto at = [&](std::size_t term) {
            return cols[term] < 0 ? nullptr : t.columns[std::size_t(cols[term])].data();
        };
        mesh = reinterpret_cast<const Mesh3d*>(at(kMeshTerm));
        material = at(kMaterialTerm);
        transform = reinterpret_cast<const GlobalTransform*>(at(kTransformTerm));
        visibility = reinterpret_cast<const InheritedVisibility*>(at(kVisibilityTerm));
        layers = reinterpret_cast<const RenderLayers*>(at(kLayersTerm));
        casts_shadows = cols[kNoShadowTerm] < 0;
        range = reinterpret_cast<const VisibilityRange*>(at(kRangeTerm));
        no_frustum_culling = cols[kNoCullTerm] >= 0;
        far = reinterpret_cast<const FarMesh*>(at(kFarTerm));
    }
    DrawRow row(std::size_t i, MaterialIdOf material_of) const {
        return {mesh + i,
                material_of(material, i),
                transform + i,
                visibility ? visibility + i : nullptr,
                layers ? layers + i : nullptr,
                casts_shadows,
                range ? range + i : nullptr,
                no_frustum_culling,
                far ? far + i : nullptr};
    }
};

// Rows are looked at in chunks of this many: a chunk none of whose ticks is newer is passed
// over in a few vector compares.
constexpr std::size_t kTickChunk = 64;

}  // namespace

namespace {

// Room for `n` and half as many again: lists that grow as the island streams in ask for memory
// seldom, not at every new high.
template <typename T>
void make_room(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) v.reserve(n + n / 2);
}

// The tables that came since the last frame, matched against DrawTerms: the first three terms
// are required, the rest optional.
void match_tables(World& w, KeptGather& k, TypeId material) {
    const auto& tables = w.tables();
    if (k.seen == tables.size()) return;
    const std::array<TypeId, kDrawTermCount> types{type_id<Mesh3d>(),           material,
                                                   type_id<GlobalTransform>(),  type_id<InheritedVisibility>(),
                                                   type_id<RenderLayers>(),     type_id<NotShadowCaster>(),
                                                   type_id<VisibilityRange>(),  type_id<NoFrustumCulling>(),
                                                   type_id<FarMesh>()};
    for (; k.seen < tables.size(); ++k.seen) {
        Table& t = *tables[k.seen];
        DrawColumns cols;
        for (std::size_t term = 0; term < kDrawTermCount; ++term) cols[term] = t.column_of(types[term]);
        if (cols[kMeshTerm] < 0 || cols[kMaterialTerm] < 0 || cols[kTransformTerm] < 0) continue;
        KeptGather::Watch watch;
        watch.table = &t;
        for (const DrawTerm term : kWatchedTerms)
            if (cols[term] >= 0) watch.columns[watch.count++] = &t.columns[std::size_t(cols[term])];
        // Room for a few dozen at first: kinds of a material's entities come as the island
        // streams in, and a few at a time would grow the lists in play.
        const std::size_t room = std::max<std::size_t>(k.matched.size() + 1, 64);
        make_room(k.matched, room);
        make_room(k.columns, room);
        make_room(k.watch, room);
        make_room(k.tables, room);
        k.matched.push_back(TableId(k.seen));
        k.columns.push_back(cols);
        k.watch.push_back(watch);
        k.tables.emplace_back();
        if (k.spares.empty()) {
            k.spares.resize(kKeptSpares);
            for (KeptTable& spare : k.spares) {
                spare.items.reserve(kSpareRows);
                spare.shown.reserve(kSpareRows);
                spare.far.reserve(kSpareRows);
                spare.spans.reserve(1);
            }
        }
    }
}

}  // namespace

void gather_kept(World& w, RenderFrameState& r, KeptGather& k, TypeId material, MaterialId base,
                 MaterialIdOf material_of) {
    match_tables(w, k, material);
    const Tick now = w.change_tick();
    // tick_is_newer(t, since, now) for a whole run of ticks: their age from now is below this.
    const Tick window = Tick(now - k.since);
    const std::size_t count = k.matched.size();
    // Hundreds of tables, most with nothing new, each a few cache misses to tell so: those of
    // the tables a few ahead are asked for at once.
    constexpr std::size_t kAhead = 4;
    const auto fetch = [&](std::size_t m) {
        if (m >= count) return;
        const KeptGather::Watch& ahead = k.watch[m];
        __builtin_prefetch(ahead.table);
        for (std::size_t c = 0; c < ahead.count; ++c) __builtin_prefetch(ahead.columns[c]->newest_changed());
        __builtin_prefetch(k.tables[m].spans.data());
    };
    for (std::size_t m = 0; m < kAhead; ++m) fetch(m);
    for (std::size_t m = 0; m < count; ++m) {
        fetch(m + kAhead);
        const KeptGather::Watch& watch = k.watch[m];
        Table& t = *watch.table;
        KeptTable& kt = k.tables[m];
        const DrawColumns& cols = k.columns[m];
        // Found only for a table that has rows to fill: most have none in a frame.
        std::optional<TableColumns> table;
        const auto fill = [&](std::size_t i) {
            if (!table) table.emplace(t, cols);
            const DrawRow row = table->row(i, material_of);
            const bool now_shown = shown(row);
            bool changed = kt.shown[i] != now_shown;
            kt.shown[i] = now_shown;
            changed |= refill(kt.items[i], row, base);
            if (row.far) {
                const KeptTable::Far far = far_of(row);
                if (kt.far[i].mesh != far.mesh || !same_range(kt.far[i].range, far.range)) {
                    kt.far[i] = far;
                    changed = true;
                }
            }
            // A transform written again as it stood leaves the span's listing standing.
            if (!changed) return;
            kt.spans[i / kKeptSpan].stale = true;
            kt.spans_stale = true;
        };
        const std::size_t n = t.size();
        if (kt.reshapes != t.reshapes) {
            // Room for half as many rows again as the table holds: tables gain and lose a row
            // now and then in play.
            const std::size_t spans = (n + kKeptSpan - 1) / kKeptSpan;
            if (n > 0 && kt.items.capacity() == 0 && !k.spares.empty()) {
                KeptTable& spare = k.spares.back();
                kt.items.swap(spare.items);
                kt.shown.swap(spare.shown);
                kt.far.swap(spare.far);
                kt.spans.swap(spare.spans);
                k.spares.pop_back();
            }
            make_room(kt.items, n);
            make_room(kt.shown, n);
            if (cols[kFarTerm] >= 0) make_room(kt.far, n);
            make_room(kt.spans, spans);
            kt.items.resize(n);
            kt.shown.resize(n);
            kt.far.resize(cols[kFarTerm] >= 0 ? n : 0);
            kt.spans.assign(spans, KeptTable::Span{});
            kt.spans_stale = true;
            for (std::size_t i = 0; i < n; ++i) fill(i);
            kt.reshapes = t.reshapes;
        } else {
            std::array<const Tick*, kWatchedTerms.size()> changed{};
            std::size_t watched = 0;
            for (std::size_t c = 0; c < watch.count; ++c)
                if (tick_is_newer(*watch.columns[c]->newest_changed(), k.since, now))
                    changed[watched++] = watch.columns[c]->changed_ticks();
            for (std::size_t first = 0; watched > 0 && first < n; first += kTickChunk) {
                const std::size_t end = std::min(n, first + kTickChunk);
                bool any = false;
                for (std::size_t c = 0; c < watched; ++c) {
                    const Tick* ticks = changed[c];
                    bool newer = false;
                    for (std::size_t i = first; i < end; ++i) newer |= Tick(now - ticks[i]) < window;
                    any |= newer;
                }
                if (!any) continue;
                for (std::size_t i = first; i < end; ++i)
                    for (std::size_t c = 0; c < watched; ++c)
                        if (Tick(now - changed[c][i]) < window) {
                            fill(i);
                            break;
                        }
            }
        }
        push_kept(r, kt);
    }
    push_held_far(r);
    // One tick back: a write later in this frame carries this tick too.
    k.since = now - 1;
}

void list_walked(const DrawRow& row, MaterialId base, std::vector<DrawItem>& near, std::vector<DrawItem>& far) {
    if (!shown(row)) return;
    near.push_back(item_of(row, base));
    if (!row.far || !row.far->mesh) return;
    far.push_back(near.back());
    far.back().mesh = row.far->mesh.id();
    far.back().range = far_of(row).range;
}

std::size_t listed_items(const RenderFrameState& r) { return r.listed; }

bool kept_check_due(RenderFrameState& r) {
#ifdef NDEBUG
    (void)r;
    return false;
#else
    return r.frames % 61 == 1;
#endif
}

void check_kept(RenderFrameState& r, std::size_t first, const std::vector<DrawItem>& walked) {
    std::size_t i = first;
    for (const DrawItem& it : walked) {
        if (r.eyes.empty() || !in_some_range(r, it)) continue;
        if (i >= r.listed || !same_item(r.frame.items[i], it)) {
            log_error("The kept draw list differs from a walk of every entity at item {} (mesh {}, material {})", i,
                      it.mesh, it.material);
            std::abort();
        }
        ++i;
    }
    if (i != r.listed) {
        log_error("The kept draw list holds {} items past those a walk of every entity lists", r.listed - i);
        std::abort();
    }
}

void register_material_extractor(World& w, std::function<void(World&, RenderFrameState&)> fn,
                                 std::function<void(World&)> mark_all_changed) {
    state_of(w).extractors.push_back(std::move(fn));
    state_of(w).refreshers.push_back(std::move(mark_all_changed));
}

}  // namespace detail

Renderer* app_renderer(World& w) {
    if (!w.has_resource<RenderStateRes>()) return nullptr;
    return w.resource_mut<RenderStateRes>()->state->renderer.get();
}

std::size_t detail::items_written(World& w) {
    if (!w.has_resource<RenderStateRes>()) return 0;
    return w.resource_mut<RenderStateRes>()->state->written;
}

const FrameData* last_extracted_frame(World& w) {
    if (!w.has_resource<RenderStateRes>()) return nullptr;
    const RenderFrameState& st = *w.resource_mut<RenderStateRes>()->state;
    return st.renderer ? &st.frame : nullptr;
}

std::optional<glm::vec2> world_to_viewport(const Camera& camera, const GlobalTransform& transform,
                                           const Perspective& projection, glm::vec3 world) {
    CameraView v;
    v.world_from_view = transform.m;
    v.projection = projection;
    return world_to_viewport(v, camera.target_size, world);
}

void RenderPlugin::build(App& app) const {
    app.init_resource<Assets<Mesh>>()
        .init_resource<SpareMeshes>()
        .init_resource<Assets<Image>>()
        .init_resource<Assets<Shader>>()
        .init_resource<ClearColor>()
        .init_resource<AmbientLight>()
        .init_resource<DirectionalLightShadowMap>()
        .init_resource<RenderOptions>()
        .init_resource<CameraOverlays>()
        .add_message<ScreenshotCaptured>();
    state_of(app.world());
    app.add_plugins(MaterialPlugin<StandardMaterial>{});
    app.add_systems(Last, system("render_frame", render_frame).in_set(RenderSystems).after(WindowSystems));
}

}  // namespace eng
