#include "updates/updates.h"

#include <system_error>

#include "engine/log.h"
#include "engine/unicode.h"
#include "menu_state/menu_state.h"
#include "settings/settings.h"

#ifndef QUILL_UPDATE_SITE
#error "QUILL_UPDATE_SITE is set by the build"
#endif

namespace updates {
namespace {

constexpr std::size_t kNotesLength = 160;

bool is_control(char32_t c) { return c < 32 || (c >= 127 && c < 160); }

// The notes without control characters, cut after 160 characters. The text is well-formed
// UTF-8 (it came out of the JSON reader), so a lead byte starts each character.
std::string clean_notes(std::string_view text) {
    std::string out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size() && kept < kNotesLength;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (!is_control(c)) {
            out.append(text.substr(i, n));
            ++kept;
        }
        i += n;
    }
    return out;
}

// Starts the one request; a thread that cannot be started means no check, quietly.
std::unique_ptr<eng::net::PendingGet> ask_website(const UpdateSite& site) {
    eng::net::HttpRequest request;
    request.url = site.base + "/version.json";
    request.user_agent = std::string(kUserAgent);
    request.ca_file = site.ca_file;
    try {
        return std::make_unique<eng::net::PendingGet>(std::move(request));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

void start_update_check(eng::Res<settings::Settings> settings, eng::Res<UpdateSite> site, eng::Commands commands) {
    if (!settings->ask_for_updates) {
        eng::log_info("[updates] not asking: switched off in Settings");
        return;
    }
    if (auto pending = ask_website(*site)) commands.insert_resource(UpdateCheck{std::move(pending)});
}

// Takes the answer when it has come: every failure is silent.
void take_reply(UpdateCheck& check, const UpdateSite& site) {
    std::optional<eng::Expected<eng::net::HttpResponse>> reply = check.pending->poll();
    if (!reply) return;
    check.pending.reset();
    if (!*reply || !(*reply)->ok() || !eng::unicode::is_valid_utf8((*reply)->body)) return;
    if (std::optional<UpdateOffer> offer = read_reply((*reply)->body, kBuiltInVersion, site.base))
        context().set_offer(std::move(offer));
}

void announce_update(std::optional<eng::ResMut<UpdateCheck>> check, eng::Res<UpdateSite> site,
                     std::optional<eng::ResMut<menu::MenuState>> menu) {
    if (check && (*check).read().pending) take_reply(**check, *site);
    Context& c = context();
    if (c.announced()) return;
    const std::optional<UpdateOffer> offer = c.offer();
    if (!offer) return;
    c.set_announced(true);
    // A title already on screen shows the prompt at once.
    if (menu) (*menu)->rebuild = true;
    eng::log_info("[updates] v{} is out (this is v{})", offer->version, kBuiltInVersion);
}

}  // namespace

std::optional<UpdateOffer> Context::offer() const {
    std::lock_guard lock(offer_mutex_);
    return offer_;
}

void Context::set_offer(std::optional<UpdateOffer> offer) {
    std::lock_guard lock(offer_mutex_);
    offer_ = std::move(offer);
}

bool Context::announced() const {
    std::lock_guard lock(announced_mutex_);
    return announced_;
}

void Context::set_announced(bool announced) {
    std::lock_guard lock(announced_mutex_);
    announced_ = announced;
}

Context& context() {
    static Context shared;
    return shared;
}

void reset_context() {
    context().set_offer(std::nullopt);
    context().set_announced(false);
}

std::string_view default_site() { return QUILL_UPDATE_SITE; }

std::optional<UpdateOffer> read_reply(std::string_view body, std::string_view built_in_version,
                                      std::string_view base) {
    const eng::Expected<nlohmann::json> parsed = eng::net::parse_json(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& reply = *parsed;
    const auto version = reply.find("version");
    if (version == reply.end() || !version->is_string()) return std::nullopt;

    UpdateOffer offer;
    offer.version = std::string(eng::unicode::trim(version->get_ref<const std::string&>()));
    const std::optional<menu::Version> offered = menu::parse_version(offer.version);
    const std::optional<menu::Version> ours = menu::parse_version(built_in_version);
    if (!offered || !ours || !(*offered > *ours)) return std::nullopt;

    // Only pages of the game's own website are ever opened.
    const std::string prefix = std::string(base) + "/";
    const auto page = reply.find("page");
    if (page != reply.end() && page->is_string() && page->get_ref<const std::string&>().starts_with(prefix))
        offer.page = page->get<std::string>();
    else
        offer.page = std::string(base) + "/download";

    const auto notes = reply.find("notes");
    if (notes != reply.end() && notes->is_string()) offer.notes = clean_notes(notes->get_ref<const std::string&>());
    return offer;
}

void UpdatesPlugin::build(eng::App& app) const {
    if (!app.world().has_resource<UpdateSite>()) app.insert_resource(UpdateSite{std::string(default_site()), {}});
    // After start-up, so the settings file has been read.
    app.add_systems(eng::PostStartup, eng::systems<start_update_check>());
    app.add_systems(eng::Update, eng::systems<announce_update>());
}

}  // namespace updates
