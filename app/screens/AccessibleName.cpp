/*
 * Copies a caption's plain text into the control's label, and does so again only when the
 * caption's revision has changed since the last copy.
 */
#include "app/screens/AccessibleName.h"

#include "engine/core/Node.h"
#include "engine/core/Text.h"
#include "engine/ui/TextLabel.h"

namespace guida::screens {

std::string AccessibleName::label_for(const engine::TextLabel& caption)
{
    std::string plain = engine::text::replace_all(caption.plain_text(), "\n", " ");
    return std::string(engine::text::trim(plain));
}

void AccessibleName::refresh()
{
    if (!caption || caption->revision() == m_revision)
        return;
    m_revision = caption->revision();
    node().set_label(label_for(*caption));
}

}
