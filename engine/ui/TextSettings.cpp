/*
 * Keeps the inputs that labels share for layout and stamps each real change with a fresh number.
 * The setters return early on an unchanged value, so repeating a call does not make labels lay out
 * again. A language can take effect in two steps: set_language picks the hyphenator, then
 * start_frame moves its reading on and changes the generation once it is ready.
 */
#include "engine/ui/TextSettings.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/Hyphenator.h"
#include "engine/ui/TextMetrics.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

namespace {

std::uint64_t next_generation()
{
    // One counter for all settings, so a label moved to another loop cannot meet an equal number
    // there. The first number is 1.
    static std::atomic<std::uint64_t> counter { 0 };
    return ++counter;
}

}

TextSettings::TextSettings() : m_generation(next_generation()) { }

TextSettings& TextSettings::of(FrameLoop& loop) { return loop.services().get<TextSettings>(); }

TextSettings& TextSettings::of(const Node& node)
{
    if (FrameLoop* loop = node.loop())
        return of(*loop);
    return unattached();
}

TextSettings& TextSettings::unattached()
{
    static TextSettings settings;
    return settings;
}

void TextSettings::set_scale(float scale)
{
    if (!std::isfinite(scale))
        return;
    scale = std::clamp(scale, MinScale, MaxScale);
    // Compared after clamping: at scale 2, asking for 5 changes nothing.
    if (scale == m_scale)
        return;
    m_scale = scale;
    m_generation = next_generation();
}

void TextSettings::set_language(std::string tag)
{
    if (tag == m_language)
        return;
    m_language = std::move(tag);
    m_hyphenator = m_language.empty() ? nullptr : &Hyphenator::for_language(m_language);
    // With no language, or a dictionary already read, nothing is pending and the new generation
    // below is enough.
    m_dictionary_ready = !m_hyphenator || m_hyphenator->ready();
    m_generation = next_generation();
}

void TextSettings::set_metrics(TextMetrics* metrics)
{
    if (metrics == m_metrics)
        return;
    m_metrics = metrics;
    m_generation = next_generation();
}

TextMetrics& TextSettings::metrics() const { return m_metrics ? *m_metrics : estimated_text_metrics(); }

void TextSettings::start_frame()
{
    // Also guards the calls below: m_hyphenator is null only while this flag is true.
    if (m_dictionary_ready)
        return;
    if (m_wait_for_dictionaries)
        m_hyphenator->wait();
    // A read that shares this thread takes a few milliseconds a frame.
    m_hyphenator->advance(0.004);
    // Once per language: the texts laid out without hyphens are laid out again with them.
    if (m_hyphenator->ready()) {
        m_dictionary_ready = true;
        m_generation = next_generation();
    }
}

}
