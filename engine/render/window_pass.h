#pragma once
// A step the frame owes just before the renderer first draws into the window.

namespace eng::detail {

// While one is alive on this thread, the renderer calls `run(context)` once, just before its
// first camera pass into the window. A software GL's last frame is swapped there: its threads
// draw the last frame's HUD while this frame's world is sent, not while the main thread waits.
class BeforeWindowPass {
public:
    BeforeWindowPass(void (*run)(void*), void* context);
    ~BeforeWindowPass();
    BeforeWindowPass(const BeforeWindowPass&) = delete;
    BeforeWindowPass& operator=(const BeforeWindowPass&) = delete;
    // Runs the step if it has not run yet.
    void run_now();

private:
    void (*run_)(void*);
    void* context_;
    BeforeWindowPass* outer_;
};

// The renderer's call: runs the innermost living step, once.
void run_before_window_pass();

}  // namespace eng::detail
