/*
 * Copies a caption's text, or the result of describe, into the node's label. refresh handles one
 * node and skips the write when nothing changed; refresh_all runs it over a subtree, a node's own
 * components before its children.
 */
#include "app/access/AccessibleName.h"

#include "engine/core/Node.h"
#include "engine/core/Text.h"
#include "engine/ui/TextLabel.h"

namespace guida {

std::string AccessibleName::label_for(const engine::TextLabel& caption)
{
    std::string plain = engine::text::replace_all(caption.plain_text(), "\n", " ");
    return std::string(engine::text::trim(plain));
}

void AccessibleName::refresh_all(engine::Node& root)
{
    for (auto& c : root.components())
        if (auto* name = dynamic_cast<AccessibleName*>(c.get()); name && !name->destroyed())
            name->refresh();
    for (auto& child : root.children())
        refresh_all(*child);
}

void AccessibleName::refresh()
{
    if (describe) {
        std::string label = describe();
        if (label != node().label())
            node().set_label(std::move(label));
        return;
    }
    // An unchanged revision means the label is already current, so no text is rebuilt on most
    // frames.
    if (!caption || caption->revision() == m_revision)
        return;
    m_revision = caption->revision();
    node().set_label(label_for(*caption));
}

}
