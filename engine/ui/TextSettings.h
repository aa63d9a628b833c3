// What every label of one frame loop lays its text out with besides its own settings: the text
// scale chosen by the user (1 to 2, multiplying every label's largest font size), the language
// of the shown texts (a tag such as "it", which picks the hyphenation dictionary) and the text
// metrics (the renderer's fonts once one follows the loop). A service of the loop: two guides in
// one process keep their own. The app sets scale and language; labels read them.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class FrameLoop;
class Hyphenator;
class Node;
class TextMetrics;

class TextSettings {
public:
    static constexpr float MinScale = 1;
    static constexpr float MaxScale = 2;

    // The settings of a loop.
    static TextSettings& of(FrameLoop& loop);
    // The settings of the node's loop; a node on no loop (a tree built but not attached) reads
    // one set of settings kept for such trees (unattached()).
    static TextSettings& of(const Node& node);
    static TextSettings& unattached();

    TextSettings();

    // Clamped to MinScale..MaxScale; a value that is not a number is ignored.
    void set_scale(float scale);
    float scale() const { return m_scale; }
    // A language tag ("it", "en", "de"); empty means no hyphenation. Choosing a language starts
    // reading its dictionary on an engine thread; until it is read the texts are laid out
    // without hyphens, and at the start of the first frame after it is (see
    // start_frame), generation() changes so they are laid out again, once.
    void set_language(std::string tag);
    const std::string& language() const { return m_language; }
    // Not owned; null goes back to the estimate.
    void set_metrics(TextMetrics* metrics);
    TextMetrics* installed_metrics() const { return m_metrics; }
    // The installed metrics, or the estimate.
    TextMetrics& metrics() const;
    // Changes whenever the scale, the language, the metrics or the language's dictionary
    // (ready now) change, so labels know their layout is stale. Never the same number for
    // two different states of any two settings.
    std::uint64_t generation() const { return m_generation; }

    // Run at the start of every frame (ui::install): takes up the dictionary of the language
    // once it is ready. With wait_for_dictionaries, a frame waits for a dictionary chosen in an
    // earlier frame, so a headless run at a fixed step lays out the same lines every time; off
    // (the default, and in a window) no frame ever waits.
    void start_frame();
    void set_wait_for_dictionaries(bool on) { m_wait_for_dictionaries = on; }
    bool dictionary_pending() const { return !m_dictionary_ready; }

private:
    float m_scale { 1 };
    std::string m_language;
    TextMetrics* m_metrics { nullptr };
    Hyphenator* m_hyphenator { nullptr };
    bool m_dictionary_ready { true };
    bool m_wait_for_dictionaries { false };
    std::uint64_t m_generation;
};

}
