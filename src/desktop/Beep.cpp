#include "desktop/Beep.h"

// GIO's D-Bus headers name struct members "signals", which Qt defines as a
// keyword once any of its object headers has been included. Only the
// declarations are used: the library itself is opened at run time.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <canberra.h>
#include <dlfcn.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Xlib's macros (Bool, Status, None...) clash with Qt's names: include last.
#include <X11/Xlib.h>

namespace {

// Opened for the rest of the program's life: GObject's types and canberra's
// drivers are not made to be unloaded.
void* OpenLibrary(const char* soname)
{
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// A function of an opened library, typed as its declaration says.
template <typename Function>
bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The settings calls of GIO (and the GLib and GObject ones they need).
struct TGio {
    decltype(&g_settings_schema_source_get_default) sourceGetDefault{};
    decltype(&g_settings_schema_source_lookup) sourceLookup{};
    decltype(&g_settings_schema_has_key) hasKey{};
    decltype(&g_settings_schema_get_key) getKey{};
    decltype(&g_settings_schema_key_get_value_type) keyValueType{};
    decltype(&g_variant_type_equal) typeEqual{};
    decltype(&g_settings_new_full) newSettings{};
    decltype(&g_settings_get_boolean) getBoolean{};
    decltype(&g_settings_get_string) getString{};
    decltype(&g_free) free{};
    decltype(&g_object_unref) objectUnref{};
    decltype(&g_settings_schema_key_unref) keyUnref{};
    decltype(&g_settings_schema_unref) schemaUnref{};

    static std::optional<TGio> Open()
    {
        void* library = OpenLibrary("libgio-2.0.so.0");
        TGio g;
        if (library == nullptr || !Resolve(library, "g_settings_schema_source_get_default", g.sourceGetDefault) ||
            !Resolve(library, "g_settings_schema_source_lookup", g.sourceLookup) ||
            !Resolve(library, "g_settings_schema_has_key", g.hasKey) ||
            !Resolve(library, "g_settings_schema_get_key", g.getKey) ||
            !Resolve(library, "g_settings_schema_key_get_value_type", g.keyValueType) ||
            !Resolve(library, "g_variant_type_equal", g.typeEqual) ||
            !Resolve(library, "g_settings_new_full", g.newSettings) ||
            !Resolve(library, "g_settings_get_boolean", g.getBoolean) ||
            !Resolve(library, "g_settings_get_string", g.getString) || !Resolve(library, "g_free", g.free) ||
            !Resolve(library, "g_object_unref", g.objectUnref) ||
            !Resolve(library, "g_settings_schema_key_unref", g.keyUnref) ||
            !Resolve(library, "g_settings_schema_unref", g.schemaUnref))
            return std::nullopt;
        return g;
    }
};

const TGio* Gio()
{
    static const std::optional<TGio> gio = TGio::Open();
    return gio ? &*gio : nullptr;
}

struct TCanberra {
    decltype(&ca_context_create) create{};
    decltype(&ca_context_change_props) changeProps{};
    decltype(&ca_context_play) play{};
    decltype(&ca_context_destroy) destroy{};

    static std::optional<TCanberra> Open()
    {
        void* library = OpenLibrary("libcanberra.so.0");
        TCanberra c;
        if (library == nullptr || !Resolve(library, "ca_context_create", c.create) ||
            !Resolve(library, "ca_context_change_props", c.changeProps) ||
            !Resolve(library, "ca_context_play", c.play) || !Resolve(library, "ca_context_destroy", c.destroy))
            return std::nullopt;
        return c;
    }
};

const TCanberra* Canberra()
{
    static const std::optional<TCanberra> canberra = TCanberra::Open();
    return canberra ? &*canberra : nullptr;
}

// What the beep's thread sounds with: a canberra context, opened at the first
// need and only once, and the X bell where canberra cannot play.
class TSoundOutput final {
public:
    explicit TSoundOutput(Display* bell) : m_bell(bell) {}
    ~TSoundOutput();
    TSoundOutput(const TSoundOutput&) = delete;
    TSoundOutput& operator=(const TSoundOutput&) = delete;

    void Play();

private:
    void OpenContext();
    bool PlayEventSound(const std::string& theme);
    void RingBell();

    Display* const m_bell;
    const TCanberra* m_canberra{nullptr};
    ca_context* m_context{nullptr};
    bool m_triedContext{false};
};

TSoundOutput::~TSoundOutput()
{
    if (m_context != nullptr)
        m_canberra->destroy(m_context);
}

void TSoundOutput::Play()
{
    // Read at every sound: the user may change them while the game runs.
    const TSoundSettings settings = SoundSettings();
    if (!settings.eventSounds)
        return;
    if (!PlayEventSound(settings.themeName))
        RingBell();
}

void TSoundOutput::OpenContext()
{
    m_triedContext = true;
    m_canberra = Canberra();
    ca_context* context = nullptr;
    if (m_canberra == nullptr || m_canberra->create(&context) != CA_SUCCESS)
        return;
    // Lets the sound server and mixer show the sound as ours.
    m_canberra->changeProps(context, CA_PROP_APPLICATION_NAME, "Quarrow", CA_PROP_APPLICATION_ID,
                            "io.github.quarrow.Quarrow", nullptr);
    m_context = context;
}

bool TSoundOutput::PlayEventSound(const std::string& theme)
{
    if (!m_triedContext)
        OpenContext();
    if (m_context == nullptr)
        return false;
    // The theme every other falls back on, as canberra itself would choose.
    const char* themeName = theme.empty() ? "freedesktop" : theme.c_str();
    // ca_context_play only starts the sound; it does not wait for its end.
    const int result = m_canberra->play(m_context, 0, CA_PROP_EVENT_ID, "dialog-information", CA_PROP_EVENT_DESCRIPTION,
                                        "Row removed", CA_PROP_CANBERRA_XDG_THEME_NAME, themeName, nullptr);
    if (result == CA_SUCCESS)
        return true;
    // No driver, no device or no such sound in the theme: none of that
    // mends itself during a game, and each new try would open the sound
    // device again (and let ALSA complain on stderr) for every row.
    m_canberra->destroy(m_context);
    m_context = nullptr;
    return false;
}

void TSoundOutput::RingBell()
{
    if (m_bell == nullptr)
        return;
    XBell(m_bell, 0);
    // Send the request now, without waiting for the server to answer.
    XFlush(m_bell);
}

// Whether the schema has the key with values of the type.
bool HasKeyOfType(const TGio& gio, GSettingsSchema* schema, const char* key, const GVariantType* type)
{
    if (!gio.hasKey(schema, key))
        return false;
    GSettingsSchemaKey* schemaKey = gio.getKey(schema, key);
    const bool typed = gio.typeEqual(gio.keyValueType(schemaKey), type) != FALSE;
    gio.keyUnref(schemaKey);
    return typed;
}

} // namespace

TSoundSettings SoundSettings()
{
    static constexpr char schemaId[] = "org.gnome.desktop.sound";
    static constexpr char switchKey[] = "event-sounds";
    static constexpr char themeKey[] = "theme-name";
    TSoundSettings found;
    const TGio* gio = Gio();
    if (gio == nullptr)
        return found;
    // g_settings_new() aborts the program on a schema that is not installed,
    // so look it up first and open the settings from what was found.
    GSettingsSchemaSource* source = gio->sourceGetDefault();
    if (source == nullptr)
        return found;
    GSettingsSchema* schema = gio->sourceLookup(source, schemaId, TRUE);
    if (schema == nullptr)
        return found;
    GSettings* settings = gio->newSettings(schema, nullptr, nullptr);
    if (HasKeyOfType(*gio, schema, switchKey, G_VARIANT_TYPE_BOOLEAN))
        found.eventSounds = gio->getBoolean(settings, switchKey) != FALSE;
    if (HasKeyOfType(*gio, schema, themeKey, G_VARIANT_TYPE_STRING)) {
        gchar* theme = gio->getString(settings, themeKey);
        found.themeName = theme;
        gio->free(theme);
    }
    gio->objectUnref(settings);
    gio->schemaUnref(schema);
    return found;
}

// The beeps asked for and the thread that makes them.
struct TBeep::TQueue {
    explicit TQueue(Display* x11) : bell(x11) {}

    void Run()
    {
        TSoundOutput sound(bell);
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return pending > 0 || ending; });
            // Beeps asked for before the end still start.
            if (pending == 0)
                return;
            --pending;
            lock.unlock();
            sound.Play();
            lock.lock();
        }
    }

    Display* const bell;
    std::mutex mutex;
    std::condition_variable wake;
    int pending{0};
    bool ending{false};
    std::thread thread;
};

TBeep::TBeep(_XDisplay* bell) : m_queue(std::make_unique<TQueue>(bell)) {}

TBeep::~TBeep()
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->ending = true;
    }
    m_queue->wake.notify_one();
    if (m_queue->thread.joinable())
        m_queue->thread.join();
}

void TBeep::Play()
{
    const std::lock_guard lock(m_queue->mutex);
    if (!m_queue->thread.joinable())
        m_queue->thread = std::thread(&TQueue::Run, m_queue.get());
    ++m_queue->pending;
    m_queue->wake.notify_one();
}
