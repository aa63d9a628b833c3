/*
 * Turns a role into its word from the app's texts, looked up afresh on each call.
 */
#include "app/access/AccessibleRole.h"

#include "app/languages/AppTexts.h"

namespace guida {

std::string AccessibleRole::spoken(std::string_view role)
{
    if (role == Button)
        return app_text(app_texts::RoleButton);
    if (role == Image)
        return app_text(app_texts::RoleImage);
    if (role == Heading)
        return app_text(app_texts::RoleHeading);
    if (role == ProgressBar)
        return app_text(app_texts::RoleProgressBar);
    if (role == TextBox)
        return app_text(app_texts::RoleTextBox);
    // Text, Decorative and unknown roles end here; utterance_for then adds no comma.
    return {};
}

}
