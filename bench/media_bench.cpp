// UI layout, text and mixer figures: a HUD-sized tree laid out per frame, text
// measuring, and mixing a crowd of sounds.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/audio.h"
#include "engine/ui.h"

namespace {

using namespace eng::ui;

// A menu-like screen: a column of panels, each a wrapping row of labelled buttons.
std::vector<NodeId> build_screen(LayoutTree& t, const std::shared_ptr<Font>& font, int panels, int buttons) {
    Style screen;
    screen.width = Val::percent(100);
    screen.height = Val::percent(100);
    screen.flex_direction = FlexDirection::Column;
    screen.padding = UiRect::all(Val::px(16));
    screen.row_gap = Val::px(8);
    const NodeId root = t.add(screen);
    TextStyle st;
    st.size = 18.0f;
    for (int p = 0; p < panels; ++p) {
        Style panel;
        panel.flex_wrap = FlexWrap::Wrap;
        panel.padding = UiRect::all(Val::px(8));
        panel.column_gap = Val::px(6);
        panel.row_gap = Val::px(6);
        panel.border = UiRect::all(Val::px(1.5f));
        const NodeId pn = t.add(panel);
        t.add_child(root, pn);
        for (int b = 0; b < buttons; ++b) {
            Style button;
            button.padding = UiRect::axes(Val::px(12), Val::px(6));
            button.justify_content = JustifyContent::Center;
            const NodeId bn = t.add(button);
            t.add_child(pn, bn);
            const NodeId label = t.add();
            t.add_child(bn, label);
            if (font) t.set_measure(label, text_measure(font, "Button " + std::to_string(b), st));
        }
    }
    return {root};
}

void BM_UiLayoutMenuScreen(benchmark::State& state) {
    auto font = builtin_font();
    LayoutTree t;
    const auto roots = build_screen(t, font ? *font : nullptr, 10, 12);
    float width = 1600.0f;
    for (auto _ : state) {
        // A new viewport every time, so the tree is laid out in full, not kept.
        width = width == 1600.0f ? 1601.0f : 1600.0f;
        t.compute(roots, {width, 900}, 1.0f);
        benchmark::DoNotOptimize(t.layout(roots[0]).size);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(t.size()));
}
BENCHMARK(BM_UiLayoutMenuScreen);

void BM_UiTextLayoutParagraph(benchmark::State& state) {
    auto font = builtin_font();
    const std::string text =
        "The ferry to the mainland leaves every twenty minutes; bring a coat, the wind off the strait is "
        "sharp in the evening and the caf\xc3\xa9 on the pier closes early.";
    TextStyle st;
    st.size = 18.0f;
    for (auto _ : state) benchmark::DoNotOptimize(layout_text(**font, text, st, 300.0f).size);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UiTextLayoutParagraph);

// Arguments: players, and whether their sounds are 16-bit as the bank keeps them (1) or floats (0).
// core_pct is the share of one core that keeps a 48 kHz device fed; the target is 5 % at 64.
void BM_AudioMixCrowd(benchmark::State& state) {
    const auto players = int(state.range(0));
    eng::audio::Mixer mixer(48000, 2);
    auto sound = state.range(1) ? std::make_shared<eng::audio::Sound>(44100, 1, std::vector<std::int16_t>(44100, 3277))
                                : std::make_shared<eng::audio::Sound>(44100, 1, std::vector<float>(44100, 0.1f));
    for (int i = 0; i < players; ++i)
        mixer.play(sound, {.mode = eng::audio::PlayMode::Loop, .volume = 0.5f, .speed = 0.7f + 0.01f * float(i)});
    std::vector<float> out(1024 * 2);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        mixer.mix(out);
        benchmark::DoNotOptimize(out.data());
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One item is one output frame of all the players.
    state.SetItemsProcessed(state.iterations() * 1024);
    state.counters["core_pct"] = 100.0 * secs / (double(state.iterations()) * 1024.0 / 48000.0);
}
BENCHMARK(BM_AudioMixCrowd)->Args({32, 0})->Args({64, 0})->Args({64, 1});

}  // namespace

namespace {

// The whole UI pass of a frame: tree gathering, layout, text, stacking and
// transforms; the argument is how many labels change their text every frame.
void BM_UiFrameLayoutSystem(benchmark::State& state) {
    const auto changing = std::size_t(state.range(0));
    eng::App app;
    app.add_plugins(UiPlugin{});
    eng::World& w = app.world();
    Node screen;
    screen.width = Val::percent(100);
    screen.height = Val::percent(100);
    screen.flex_direction = FlexDirection::Column;
    const eng::Entity root = w.spawn(screen);
    int nodes = 1;
    std::vector<eng::Entity> labels;
    for (int p = 0; p < 10; ++p) {
        Node panel;
        panel.flex_wrap = FlexWrap::Wrap;
        panel.padding = UiRect::all(Val::px(8));
        const eng::Entity pe = w.spawn(panel, BackgroundColor{{0.1f, 0.1f, 0.2f, 0.8f}}, eng::ChildOf{root});
        ++nodes;
        for (int b = 0; b < 12; ++b) {
            Node button;
            button.padding = UiRect::axes(Val::px(12), Val::px(6));
            const eng::Entity be = w.spawn(button, Button{}, Interaction::None, eng::ChildOf{pe});
            labels.push_back(w.spawn(Node{}, Text{"Button " + std::to_string(b)}, eng::ChildOf{be}));
            nodes += 2;
        }
    }
    std::uint64_t frame = 0;
    for (auto _ : state) {
        // Spread over the panels, like counters in a HUD.
        for (std::size_t i = 0; i < changing; ++i)
            w.get_mut<Text>(labels[(i * 25 + frame) % labels.size()])->text = "Score " + std::to_string(frame * 7 + i);
        ++frame;
        layout_ui(w);
    }
    state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(BM_UiFrameLayoutSystem)->ArgName("changing_texts")->Arg(0)->Arg(5);

}  // namespace
