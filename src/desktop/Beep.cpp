#include "desktop/Beep.h"

#include "desktop/X11Session.h"

// GIO's D-Bus headers name struct members "signals", which Qt defines as a
// keyword once any of its object headers has been included.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QString>
#include <QVariant>

#include <canberra.h>

// Xlib's macros (Bool, Status, None...) clash with Qt's names: include last.
#include <X11/Xlib.h>

bool EventSoundsEnabled()
{
    static constexpr char schemaId[] = "org.gnome.desktop.sound";
    static constexpr char key[] = "event-sounds";
    // g_settings_new() aborts the program on a schema that is not installed,
    // so look it up first and open the settings from what was found.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr)
        return true;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (schema == nullptr)
        return true;
    bool enabled = true;
    if (g_settings_schema_has_key(schema, key)) {
        GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key);
        if (g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE_BOOLEAN)) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            enabled = g_settings_get_boolean(settings, key) != FALSE;
            g_object_unref(settings);
        }
        g_settings_schema_key_unref(schemaKey);
    }
    g_settings_schema_unref(schema);
    return enabled;
}

TBeep::TBeep()
{
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return;
    // Lets the sound server and mixer show the sound as ours.
    ca_context_change_props(context,
                            CA_PROP_APPLICATION_NAME, "Quarrow",
                            CA_PROP_APPLICATION_ID, "io.github.quarrow.Quarrow",
                            nullptr);
    m_context = context;
}

TBeep::~TBeep()
{
    if (m_context != nullptr)
        ca_context_destroy(m_context);
    if (m_display != nullptr)
        XCloseDisplay(m_display);
}

void TBeep::Play()
{
    // Read at every sound: the user may switch it while the game runs.
    if (!EventSoundsEnabled())
        return;
    // ca_context_play only starts the sound; it does not wait for its end.
    if (m_context != nullptr) {
        const int result = ca_context_play(m_context, 0,
                                           CA_PROP_EVENT_ID, "dialog-information",
                                           CA_PROP_EVENT_DESCRIPTION, "Row removed",
                                           nullptr);
        if (result == CA_SUCCESS)
            return;
        // No driver, no device or no such sound in the theme: none of that
        // mends itself during a game, and each new try would open the sound
        // device again (and let ALSA complain on stderr) for every row.
        ca_context_destroy(m_context);
        m_context = nullptr;
    }
    RingBell();
}

void TBeep::RingBell()
{
    if (!m_triedDisplay) {
        m_triedDisplay = true;
        if (MayUseX11())
            m_display = XOpenDisplay(nullptr);
    }
    if (m_display == nullptr)
        return;
    XBell(m_display, 0);
    // Send the request now, without waiting for the server to answer.
    XFlush(m_display);
}
