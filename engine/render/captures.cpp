// Screenshots: read after the frame, handed out a few frames later when the copy has left the GPU.
#include "engine/render/renderer_impl.h"
#include "engine/log.h"

#include <algorithm>
#include <cstring>

namespace eng {
using namespace gpu;
namespace {

// A capture is handed out this many frames after it was read, so the copy has
// left the GPU by then and mapping it does not stall.
constexpr int kScreenshotDelayFrames = 2;
// How long a screenshot waits for its copy before it is handed out empty.
constexpr GLuint64 kCopyWaitNs = 10'000'000'000;

}  // namespace

// Waits (a few seconds at most) for a capture's copy; false when it never came.
bool Renderer::Impl::wait_for_copy(PendingCapture& c) {
    if (!c.copied) return true;
    const GLenum waited = glClientWaitSync(c.copied, GL_SYNC_FLUSH_COMMANDS_BIT, kCopyWaitNs);
    glDeleteSync(c.copied);
    c.copied = nullptr;
    if (waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) return true;
    log_warn("Screenshot {}: the copy of its pixels did not finish; handed out empty", c.id);
    return false;
}

void Renderer::Impl::capture(RenderTarget target, GLuint fbo, std::uint32_t w, std::uint32_t h, bool flip) {
    for (PendingCapture& c : captures) {
        if (c.frames_left >= 0 || !(c.target == target)) continue;
        glGenBuffers(1, &c.pbo);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, c.pbo);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(std::size_t(w) * h * 4), nullptr, GL_STREAM_READ);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        if (fbo == 0) glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Mapping is meant to wait for the copy; the fence makes that wait ours, not left to how
        // the driver tracks what still writes the buffer (llvmpipe's tracking fails the read below).
        c.copied = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        c.width = w;
        c.height = h;
        c.flip = flip;
        c.frames_left = kScreenshotDelayFrames;
    }
}

void Renderer::Impl::read_captures(const FrameData& frame) {
    // Captures see the finished frame, every camera drawn, so they wait for it: a read on its own
    // need not. llvmpipe maps the surface for a read-only copy and waits only on the first of its
    // queued scenes that names it, which may be the window's pass that merely samples the image
    // while the scene drawing the image still runs; the copy then takes a half-drawn picture.
    const bool reads = std::any_of(captures.begin(), captures.end(),
                                   [](const PendingCapture& c) { return c.frames_left < 0; });
    if (reads) glFinish();
    if (window_drawn) capture(RenderTarget::window(), 0, frame.window_size.x, frame.window_size.y, true);
    for (const PendingCapture& c : std::vector<PendingCapture>(captures)) {
        if (c.frames_left >= 0 || c.target.kind != RenderTarget::Kind::Image) continue;
        auto it = images.find(c.target.image);
        if (it != images.end() && it->second.fbo)
            capture(c.target, it->second.fbo, it->second.width, it->second.height, false);
    }
}

// Hands out the captures whose copy has had time to finish.
void Renderer::Impl::hand_out_captures() {
    for (auto it = captures.begin(); it != captures.end();) {
        if (it->frames_left < 0 || it->frames_left-- > 0) {
            ++it;
            continue;
        }
        Screenshot s{it->id, it->target, it->width, it->height, {}};
        const bool copied = wait_for_copy(*it);
        if (copied) s.rgba.resize(std::size_t(it->width) * it->height * 4);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, it->pbo);
        const void* p =
            copied ? glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(s.rgba.size()), GL_MAP_READ_BIT) : nullptr;
        if (p) {
            const auto* src = static_cast<const std::uint8_t*>(p);
            std::size_t row = std::size_t(it->width) * 4;
            for (std::uint32_t y = 0; y < it->height; ++y)
                std::memcpy(&s.rgba[y * row], &src[(it->flip ? it->height - 1 - y : y) * row], row);
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        } else {
            // Nothing read is handed out as nothing, never as a black picture.
            s.rgba.clear();
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glDeleteBuffers(1, &it->pbo);
        ready.push_back(std::move(s));
        it = captures.erase(it);
    }
}

std::uint64_t Renderer::request_screenshot(RenderTarget target) {
    PendingCapture c;
    c.id = impl_->next_capture++;
    c.target = target;
    impl_->captures.push_back(c);
    return c.id;
}

std::vector<Screenshot> Renderer::take_screenshots() {
    std::vector<Screenshot> out;
    out.swap(impl_->ready);
    return out;
}

}  // namespace eng
