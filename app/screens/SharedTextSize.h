// The labels of one group (the tiles of a grid) at one text size: the largest at which every
// one of them fits, so "Sport" does not stand twice as big as "Prodotti tipici" beside it.
// Each label is then laid out at exactly that size: a word that does not fit whole there (it
// did not at the label's own smallest size either) is hyphenated rather than shrunk alone.
// Worked out again whenever a text, a box, the text scale or the language changes.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class TextLabel;
}

namespace guida::screens {

class SharedTextSize : public engine::Component {
public:
    // `label` joins the group with the largest size it was given.
    void add(engine::TextLabel& label);
    // A label that fits only below `size` (text scale included) keeps its own size rather than
    // taking the whole group down to it: one long compound beside three short words.
    void set_floor(float size) { m_floor = size; }
    // The size the group's labels share now (text scale included); 0 before the first frame.
    float shared_size() const { return m_shared; }

protected:
    void on_update() override;

private:
    struct Member {
        engine::TextLabel* label;
        float largest;
        float smallest;
    };
    std::vector<Member> m_members;
    std::vector<std::string> m_texts;
    std::vector<engine::Vec2> m_boxes;
    std::uint64_t m_settings { 0 };
    float m_floor { 0 };
    float m_shared { 0 };
};

}
