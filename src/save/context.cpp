#include <memory>

#include "save/save.h"

namespace save {

void TextSlot::publish(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

void TextSlot::exchange(std::string& text) {
    std::lock_guard lock(mutex_);
    text_.swap(text);
}

void TextSlot::reserve(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    text_.reserve(bytes);
}

std::string TextSlot::copy() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void CraterValues::publish(std::vector<double> values) {
    std::lock_guard lock(mutex_);
    values_ = std::move(values);
}

std::vector<double> CraterValues::copy() const {
    std::lock_guard lock(mutex_);
    return values_;
}

namespace {

std::unique_ptr<Context>& context_holder() {
    static std::unique_ptr<Context> holder = std::make_unique<Context>();
    return holder;
}

}  // namespace

Context& context() { return *context_holder(); }

Context& reset_context(std::filesystem::path saves_dir) {
    context_holder() = std::make_unique<Context>(std::move(saves_dir));
    return *context_holder();
}

}  // namespace save
