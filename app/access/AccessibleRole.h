// The roles a node can have for assistive technology, as the automation tree shows them, and the
// word the screen reader says for each in the chosen language.
#pragma once

#include <string>
#include <string_view>

namespace guida {

struct AccessibleRole {
    static constexpr std::string_view Button { "button" };
    static constexpr std::string_view Image { "image" };
    static constexpr std::string_view Text { "text" };
    static constexpr std::string_view Heading { "heading" };
    static constexpr std::string_view ProgressBar { "progressbar" };
    // A field one types into (the search).
    static constexpr std::string_view TextBox { "textbox" };
    // A picture that carries no meaning of its own: no label, never focused.
    static constexpr std::string_view Decorative { "decorative" };

    // The spoken word for a role ("pulsante"), empty for plain text and unknown roles.
    static std::string spoken(std::string_view role);
    // Whether a node of this role is read by the screen reader (everything with a role but
    // decorative pictures).
    static bool readable(std::string_view role) { return !role.empty() && role != Decorative; }
};

}
